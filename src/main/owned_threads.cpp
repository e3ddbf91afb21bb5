#include "main/owned_threads.h"

#include <ranges>

namespace velutrin::app {
namespace {

class StopOnJoin final : public ThreadControl {
 public:
  explicit StopOnJoin(std::function<void()> stop) : stop_(std::move(stop)) {}
  void join() override { stop_(); }
  // A service's workers are never left running on their own.
  void detach() override { stop_(); }

 private:
  std::function<void()> stop_;
};

}  // namespace

OwnedThread owned_service(std::string name, std::function<void()> stop) {
  return OwnedThread{std::move(name), Thread(std::make_unique<StopOnJoin>(std::move(stop))), {}};
}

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
