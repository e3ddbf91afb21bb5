// Threads whose work the quit gave up on while they were inside a call that
// nothing can stop (a speech model's load runs inside the inference runtime
// for seconds). Each owns what it works on and reaches nothing of the
// program, so the quit goes on without them. The composition root keeps
// this beyond every part it made: a thread still running once the program
// is done makes the process end at once, since an ordinary exit would tear
// the libraries down under it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/spawner.h"

namespace velutrin {

class AbandonedThreads {
 public:
  AbandonedThreads() = default;
  // Joins the threads that finished and lets the others go.
  ~AbandonedThreads();
  AbandonedThreads(const AbandonedThreads&) = delete;
  AbandonedThreads& operator=(const AbandonedThreads&) = delete;

  // Takes `thread`, whose body turns `finished` true as its very last step.
  void keep(Thread thread, std::shared_ptr<const std::atomic<bool>> finished);
  // True while a kept thread has not finished.
  [[nodiscard]] bool any_running() const;

 private:
  struct Kept {
    Thread thread;
    std::shared_ptr<const std::atomic<bool>> finished;
  };
  mutable std::mutex mutex_;
  std::vector<Kept> kept_;
};

}  // namespace velutrin
