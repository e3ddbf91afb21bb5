// Later launches as this instance takes them. Each is handed on in the order
// it came; those that come before the application exists are kept for it.
// Once a quit is decided (by the quit itself, by a launch that asks for it,
// or by the system's request to end) none is taken any more: the launch
// hears that this instance quits, waits for its claim and becomes the next
// instance. A launch the UI thread cannot take this moment is told to try
// again.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/single_instance.h"

namespace velutrin::app {

class LaunchIntake {
 public:
  // `instance_id` names this instance among those of the session, one after
  // another: a launch meant for another one (a quit the tray's Exit of an
  // instance that has ended started) is left alone.
  explicit LaunchIntake(std::string instance_id = {}) : instance_id_(std::move(instance_id)) {}

  // Hands a launch's arguments on to the UI thread without waiting; fails
  // when it cannot this moment or once the event loop has ended, and then
  // nothing of it runs.
  using Handler = std::function<Status(std::vector<std::string> arguments)>;

  // From the listener thread: the answer the launch hears.
  platform::LaunchAnswer offer(const std::string& message);
  // Once the application exists: the launches kept so far are handed on
  // first, then every later one. Called once.
  void attach(Handler handler);
  // No launch is taken from here on.
  void decide_quit();
  [[nodiscard]] bool quit_decided() const;

 private:
  const std::string instance_id_;
  mutable std::mutex mutex_;
  bool quit_decided_{false};
  // A later launch's quit, taken and being handed on (kept, before the
  // application exists).
  bool quit_taken_{false};
  // Written once, by attach(), before `attached_` is set under the lock; read
  // only after that, so a hand-on runs outside the lock (it may quit, which
  // decides the quit here).
  Handler handler_;
  bool attached_{false};
  std::vector<std::vector<std::string>> kept_;
};

}  // namespace velutrin::app
