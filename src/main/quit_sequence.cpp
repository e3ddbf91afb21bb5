/*
 * Queues callbacks per stage under a mutex; running takes the whole queue first.
 */
#include "main/quit_sequence.h"

namespace velutrin::app {

void QuitSequence::add(Stage stage, std::function<void()> step) {
  const std::lock_guard lock(mutex_);
  steps_.at(static_cast<std::size_t>(stage)).push_back(std::move(step));
}

void QuitSequence::run() {
  std::array<std::vector<std::function<void()>>, stage_count> steps;
  {
    const std::lock_guard lock(mutex_);
    // Steps then run unlocked, so one may call add() without deadlock; that addition waits for
    // another run().
    steps.swap(steps_);
  }
  for (auto& stage : steps) {
    for (auto& step : stage) {
      if (step) step();
    }
  }
}

}  // namespace velutrin::app
