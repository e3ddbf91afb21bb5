// Asking the UI thread a question from any thread: inline on the UI thread,
// else posted and waited for, with a time limit so that a stuck or ended
// loop turns into an error rather than a hang.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "common/result.h"
#include "platform/host.h"

namespace velutrin::platform {

inline constexpr std::chrono::seconds ui_answer_timeout{10};

// T is a Result or Status.
template <class T>
T answer_on_ui(Host& host, const std::function<T()>& work, std::chrono::milliseconds timeout = ui_answer_timeout) {
  if (host.is_ui_thread()) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  if (auto posted = host.run_on_ui([promise, work] { promise->set_value(work()); }); !posted) {
    return T(fail(posted.error()));
  }
  if (answer.wait_for(timeout) != std::future_status::ready) return T(fail("the UI thread did not answer"));
  return answer.get();
}

}  // namespace velutrin::platform
