// Threads started for one piece of work each (opening a window a later launch
// asked for). Every one is kept until it has ended and is joined, so none
// can run on into the teardown of the parts it uses.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/result.h"
#include "common/spawner.h"

namespace velutrin::app {

class ShortLivedThreads {
 public:
  explicit ShortLivedThreads(Spawner& spawner) : spawner_(spawner) {}
  ShortLivedThreads(const ShortLivedThreads&) = delete;
  ShortLivedThreads& operator=(const ShortLivedThreads&) = delete;
  // Waits for every thread still running.
  ~ShortLivedThreads() { join_all(); }

  // Starts `body`; the threads that have ended meanwhile are joined first, so
  // the list holds only those still at work.
  Status start(const ThreadOptions& options, std::function<void()> body);
  void join_all();

 private:
  struct Running {
    Thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  Spawner& spawner_;
  std::mutex mutex_;
  std::vector<Running> running_;
};

}  // namespace velutrin::app
