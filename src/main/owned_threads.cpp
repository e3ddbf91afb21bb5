#include "main/owned_threads.h"

#include <ranges>

namespace velutrin::app {

void OwnedThreads::keep(OwnedThread thread) {
  const std::lock_guard lock(mutex_);
  threads_.push_back(std::move(thread));
}

void OwnedThreads::stop_all() {
  std::vector<OwnedThread> stopping;
  {
    const std::lock_guard lock(mutex_);
    stopping.swap(threads_);
  }
  // All requests go out before the first join, so the threads wind down
  // together rather than one after the other.
  for (auto& owned : std::views::reverse(stopping)) {
    if (owned.request_stop) owned.request_stop();
  }
  for (auto& owned : std::views::reverse(stopping)) owned.thread.join();
}

std::vector<std::string> OwnedThreads::names() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(threads_.size());
  for (const auto& owned : threads_) names.push_back(owned.name);
  return names;
}

}  // namespace velutrin::app
