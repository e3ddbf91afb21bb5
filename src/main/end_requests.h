// The system's requests to end (sign-out, shut-down, a signal) as the
// program takes them. They arrive on the termination watch's thread, which
// is made before the rest of the program and goes after all of it; the quit
// they ask for reaches the application only while that exists, and one that
// came before is kept for it. The launch intake hears of it at once, so a
// launch in between waits for the next instance instead of being taken by
// one that is on its way out.
#pragma once

#include <functional>
#include <mutex>

#include "main/launch_intake.h"

namespace velutrin::app {

class EndRequests {
 public:
  explicit EndRequests(LaunchIntake& intake) : intake_(intake) {}

  // From the watch's thread.
  void deliver();
  // Once the application exists; a request kept so far is handed on now.
  void attach(std::function<void()> handler);
  // Before the application goes.
  void detach();

 private:
  LaunchIntake& intake_;
  std::mutex mutex_;
  std::function<void()> handler_;
  bool pending_{false};
};

}  // namespace velutrin::app
