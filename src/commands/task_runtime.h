// The runtime of the asynchronous commands: detached tasks on a small pool of
// worker threads, and a separate pool for blocking work that grows when every
// one of its threads is busy, so a window command never waits behind a
// download, a sign-in or a paste. A task's blocking step reports a failure
// (an exception) as text instead of ending the process.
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

// The blocking pool's ceiling: beyond it tasks queue for a free thread.
inline constexpr std::size_t default_blocking_threads_limit = 64;

class TaskRuntime {
 public:
  // Starts `workers` threads through `spawner`; the blocking pool starts its
  // threads as work arrives, at most `blocking_limit`.
  TaskRuntime(Spawner& spawner, std::size_t workers, std::size_t blocking_limit = default_blocking_threads_limit);
  // Stops as stop() does.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Queues a task; nobody waits for it. Fails when the runtime has no worker
  // or has stopped.
  Status spawn(std::function<void()> task);
  // Queues a task on the blocking pool: an idle thread takes it, or a new one
  // when none is idle and the pool is below its ceiling.
  Status spawn_blocking(std::function<void()> task);
  // Takes no more tasks, drops the queued ones (releasing what they hold) and
  // joins every thread once its running task returns. Work that waits must
  // have been cancelled first, or the join waits for it.
  void stop();
  [[nodiscard]] std::size_t workers() const { return task_pool_.started(); }
  [[nodiscard]] std::size_t blocking_threads() const { return blocking_pool_.started(); }

 private:
  class Pool {
   public:
    Pool(Spawner& spawner, std::string thread_name, std::size_t limit)
        : spawner_(spawner), thread_name_(std::move(thread_name)), limit_(limit) {}
    ~Pool() { stop(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // Starts threads until `count` run (or the limit is reached).
    void start_threads(std::size_t count);
    Status push(std::function<void()> task, bool grow);
    void stop();
    [[nodiscard]] std::size_t started() const;

   private:
    Status start_thread_locked();
    void work();

    Spawner& spawner_;
    const std::string thread_name_;
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_{0};
    bool stopping_{false};
    std::vector<Thread> threads_;
  };

  Pool task_pool_;
  Pool blocking_pool_;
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
