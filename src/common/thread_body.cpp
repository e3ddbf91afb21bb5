#include "common/thread_body.h"

#include <string>

#include "common/log.h"

namespace velutrin {

void run_thread_body(std::string_view name, const std::function<void()>& body,
                     const std::function<void()>& on_failure) noexcept {
  try {
    body();
    return;
  } catch (...) {
    // Whatever was thrown; its text is not logged.
  }
  try {
    log_line("thread " + std::string(name.empty() ? "(unnamed)" : name) + " stopped by an unexpected failure");
    if (on_failure) on_failure();
  } catch (...) {
    // The owner's handler failed too; the thread still ends quietly.
  }
}

}  // namespace velutrin
