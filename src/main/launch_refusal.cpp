#include "main/launch_refusal.h"

#include <cstdio>
#include <string>

#include "localization/messages.h"
#include "platform/single_instance.h"

namespace velutrin::app {

void tell_launch_refused(platform::Host* host, std::string_view product_name, std::string_view ui_language,
                         std::string_view claim_error) {
  const std::string line = "failed to build the application: " + std::string(claim_error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  if (host == nullptr) return;
  // A Velutrin that is still starting or closing is no fault: the user is
  // asked to try again in a moment, and the details stay in the log.
  const bool busy = claim_error.starts_with(platform::instance_busy_text);
  (void)host->message_box(product_name, localization::format_launch_refused_message(ui_language, busy, claim_error),
                          busy ? platform::MessageBoxKind::warning : platform::MessageBoxKind::error);
}

}  // namespace velutrin::app
