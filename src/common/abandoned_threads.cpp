#include "common/abandoned_threads.h"

#include <algorithm>

namespace velutrin {

AbandonedThreads::~AbandonedThreads() {
  const std::lock_guard lock(mutex_);
  for (Kept& kept : kept_) {
    if (kept.finished->load()) kept.thread.join();
    else kept.thread.detach();
  }
}

void AbandonedThreads::keep(Thread thread, std::shared_ptr<const std::atomic<bool>> finished) {
  const std::lock_guard lock(mutex_);
  kept_.push_back({std::move(thread), std::move(finished)});
}

bool AbandonedThreads::any_running() const {
  const std::lock_guard lock(mutex_);
  return std::ranges::any_of(kept_, [](const Kept& kept) { return !kept.finished->load(); });
}

}  // namespace velutrin
