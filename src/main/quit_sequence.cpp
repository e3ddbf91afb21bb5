#include "main/quit_sequence.h"

namespace velutrin::app {

void QuitSequence::add(Stage stage, std::function<void()> step) {
  const std::lock_guard lock(mutex_);
  steps_.at(static_cast<std::size_t>(stage)).push_back(std::move(step));
}

void QuitSequence::run() {
  // Held for the whole run: a caller that must not return before the
  // program is down (the end of the session) waits for a run under way.
  const std::lock_guard lock(mutex_);
  if (ran_) return;
  ran_ = true;
  for (auto& stage : steps_) {
    for (auto& step : stage) {
      if (step) step();
    }
  }
}

bool QuitSequence::ran() const {
  const std::lock_guard lock(mutex_);
  return ran_;
}

}  // namespace velutrin::app
