#include "main/end_requests.h"

#include <utility>

namespace velutrin::app {

void EndRequests::deliver() {
  // Decided before anything else, whether or not the application exists
  // yet: a launch that came after this and were taken would be dropped with
  // the loop that never runs it.
  intake_.decide_quit();
  const std::lock_guard lock(mutex_);
  if (handler_) {
    handler_();
  } else {
    pending_ = true;
  }
}

void EndRequests::attach(std::function<void()> handler) {
  const std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  if (pending_) handler_();
  pending_ = false;
}

void EndRequests::detach() {
  const std::lock_guard lock(mutex_);
  handler_ = nullptr;
}

}  // namespace velutrin::app
