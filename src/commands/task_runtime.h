// The runtime of the asynchronous commands: detached tasks on a small pool of
// worker threads. A task's blocking step reports a failure (an exception) as
// text instead of ending the process.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/spawner.h"

namespace velutrin::commands {

class TaskRuntime {
 public:
  // Starts `workers` threads through `spawner`.
  TaskRuntime(Spawner& spawner, std::size_t workers);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Queues a task; nobody waits for it. Fails when the runtime has no worker.
  Status spawn(std::function<void()> task);
  [[nodiscard]] std::size_t workers() const { return threads_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_{false};
  std::vector<Thread> threads_;
};

// Runs the blocking part of a task; a failure inside it becomes the text
// "<what>" of the exception (or "unknown failure") instead of escaping.
template <class T>
Result<Result<T>> run_blocking(const std::function<Result<T>()>& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return fail(std::string(error.what()));
  } catch (...) {
    return fail(std::string("unknown failure"));
  }
}

}  // namespace velutrin::commands
