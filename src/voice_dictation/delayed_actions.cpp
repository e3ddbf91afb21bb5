/*
 * Runs callbacks at their due time on one thread. run_after files each under its due time, and run
 * repeatedly takes the earliest one, or waits until it is due. The mutex guards the map and the
 * stop flag, and a notify after each change makes a waiting run look again.
 */
#include "voice_dictation/delayed_actions.h"

#include <optional>

namespace velutrin::voice_dictation {

DelayedActions::DelayedActions(const Clock& clock, Sleeper& sleeper)
    : clock_(clock), wake_(sleeper.make_wake_signal()) {}

DelayedActions::~DelayedActions() { stop(); }

void DelayedActions::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_->notify();
  thread_.join();
}

Status DelayedActions::start(Spawner& spawner) {
  auto thread = spawner.spawn({"voice timers", 0, {}}, [this] { run(); });
  if (!thread) return fail(thread.error());
  thread_ = std::move(*thread);
  return ok();
}

void DelayedActions::run_after(Millis delay, std::function<void()> action) {
  {
    const std::lock_guard lock(mutex_);
    due_.emplace(clock_.monotonic() + delay, std::move(action));
  }
  wake_->notify();
}

void DelayedActions::run() {
  while (true) {
    std::function<void()> action;
    std::optional<Millis> wait;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (!due_.empty()) {
        const Millis now = clock_.monotonic();
        if (due_.begin()->first <= now) {
          action = std::move(due_.begin()->second);
          due_.erase(due_.begin());
        } else {
          // With the first action due at 1500 and the clock at 1200, this waits 300.
          wait = due_.begin()->first - now;
        }
      }
    }
    // Called with the mutex released, so an action may itself call run_after.
    if (action) {
      action();
    } else if (wait) {
      (void)wake_->wait_for(*wait);
    } else {
      wake_->wait();
    }
  }
}

}  // namespace velutrin::voice_dictation
