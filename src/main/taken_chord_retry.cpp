/*
 * A timer thread that calls `retry` each time a wait on the wake signal runs out, until the
 * destructor wakes it to end.
 */
#include "main/taken_chord_retry.h"

#include <utility>

namespace velutrin::app {

TakenChordRetry::TakenChordRetry(Sleeper& sleeper, std::function<void()> retry, Millis every)
    : wake_(sleeper.make_wake_signal()), retry_(std::move(retry)), every_(every) {}

TakenChordRetry::~TakenChordRetry() {
  // Set before the notify, so a thread caught between two waits also sees it and leaves.
  stopping_.store(true);
  wake_->notify();
  thread_.join();
}

Status TakenChordRetry::start(Spawner& spawner) {
  auto thread = spawner.spawn(ThreadOptions{"velutrin-chord-retry", 0, {}}, [this] { run(); });
  if (!thread) return fail("failed to spawn thread: " + thread.error());
  thread_ = std::move(*thread);
  return ok();
}

void TakenChordRetry::run() {
  while (!stopping_.load()) {
    // Woken only to end.
    if (wake_->wait_for(every_) || stopping_.load()) break;
    retry_();
  }
}

}  // namespace velutrin::app
