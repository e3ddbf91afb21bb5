// The system asking the program to end (SIGTERM or SIGINT on Linux; Ctrl+C,
// console close, log-off and shut-down on Windows): the program runs the same
// quit steps as the tray's Exit instead of vanishing mid-write.
#pragma once

#include <functional>
#include <memory>

#include "common/result.h"
#include "common/spawner.h"

namespace velutrin::platform {

// Watches while it lives; at its end the system's default handling returns.
class TerminationWatch {
 public:
  virtual ~TerminationWatch() = default;
};

// `on_request` runs on a thread of the watch (never inside a signal
// handler), once per request; it must only hand the request on.
[[nodiscard]] Result<std::unique_ptr<TerminationWatch>> watch_termination_requests(Spawner& spawner,
                                                                                  std::function<void()> on_request);

}  // namespace velutrin::platform
