/*
 * Runs one-off jobs on threads of their own and keeps every handle until it is joined: each
 * successful start sweeps out the threads whose flag says they have ended, and join_all waits for
 * the rest.
 */
#include "main/short_lived_threads.h"

#include <algorithm>

namespace velutrin::app {

Status ShortLivedThreads::start(const ThreadOptions& options, std::function<void()> body) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto thread = spawner_.spawn(options, [finished, body = std::move(body)] {
    body();
    finished->store(true);
  });
  if (!thread) return fail(thread.error());
  std::vector<Running> ended;
  {
    const std::lock_guard lock(mutex_);
    const auto still_running =
        std::partition(running_.begin(), running_.end(), [](const Running& r) { return !r.finished->load(); });
    std::move(still_running, running_.end(), std::back_inserter(ended));
    running_.erase(still_running, running_.end());
    running_.push_back({std::move(*thread), std::move(finished)});
  }
  // Ended threads return from join at once; joined outside the lock anyway.
  for (auto& done : ended) done.thread.join();
  return ok();
}

void ShortLivedThreads::join_all() {
  std::vector<Running> all;
  {
    const std::lock_guard lock(mutex_);
    // Emptied under the lock but joined without it, so a body that calls start while it is being
    // waited for can still take the mutex.
    all.swap(running_);
  }
  for (auto& running : all) running.thread.join();
}

}  // namespace velutrin::app
