// The runtime of the asynchronous commands: detached tasks on four pools of
// worker threads, chosen by each command's entry. The quick commands share a
// few fixed task workers; window, screenshot and voice-status commands (which
// wait for the UI thread) have a pool of their own; the copies and pastes
// the user asks for (which wait for the clipboard and its owner) have
// another; work that waits long on the network or the browser (a download, a
// sign-in, an AI request) has the last. So neither a window command nor a
// copy ever waits behind a network wait, whatever their number. The growing
// pools start a thread when none of theirs is idle, up to a ceiling, and give
// a thread back once it has been idle a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "common/spawner.h"

namespace velutrin::commands {

// Where an asynchronous command's task runs.
enum class Pool : std::uint8_t {
  task_workers,      // quick work: the fixed few workers
  window_workers,    // windows, screenshots, voice status: may wait for the UI thread
  clipboard_waits,   // copies and pastes: wait for the clipboard's lock and its owner
  long_waits,        // waits on the network or the browser
};

// The long-wait pool's ceiling: beyond it long work queues for a free thread.
inline constexpr std::size_t default_long_wait_threads_limit = 64;
// The window pool's ceiling: far above the windows a user opens at once.
inline constexpr std::size_t window_threads_limit = 16;
// The clipboard pool's ceiling: its commands take the clipboard one after
// another, so more threads would only wait longer in line.
inline constexpr std::size_t clipboard_threads_limit = 8;
// How long a thread of a growing pool stays idle before it ends.
inline constexpr Millis default_idle_thread_lifetime{std::chrono::seconds(10)};

class TaskRuntime {
 public:
  // Starts `workers` task workers through `spawner`; the growing pools start
  // their threads as work arrives.
  TaskRuntime(Spawner& spawner, std::size_t workers,
              std::size_t long_wait_limit = default_long_wait_threads_limit,
              Millis idle_thread_lifetime = default_idle_thread_lifetime);
  // Stops as stop() does.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Queues a task on `pool`; nobody waits for it. Fails when the pool has no
  // thread and can start none, or the runtime has stopped.
  Status spawn(Pool pool, std::function<void()> task);
  // Takes no more tasks, drops the queued ones (releasing what they hold) and
  // joins every thread once its running task returns. Work that waits must
  // have been cancelled first, or the join waits for it.
  void stop();
  [[nodiscard]] std::size_t workers() const { return workers_; }

 private:
  class WorkerPool {
   public:
    // `idle_lifetime` zero: the pool's threads stay until stop().
    WorkerPool(Spawner& spawner, std::string thread_name, std::size_t limit, Millis idle_lifetime)
        : spawner_(spawner), thread_name_(std::move(thread_name)), limit_(limit), idle_lifetime_(idle_lifetime) {}
    ~WorkerPool() { stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Starts threads until `count` run (or the limit is reached).
    void start_threads(std::size_t count);
    Status push(std::function<void()> task, bool grow);
    void stop();

   private:
    struct Worker {
      std::uint64_t id;
      Thread thread;
    };
    Status start_thread_locked();
    void work(std::uint64_t id);

    Spawner& spawner_;
    const std::string thread_name_;
    const std::size_t limit_;
    const Millis idle_lifetime_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_{0};
    bool stopping_{false};
    std::uint64_t next_id_{0};
    std::vector<Worker> threads_;
    // Threads that gave themselves back: ended or ending, joined by the next
    // push or by stop().
    std::vector<Thread> retired_;
  };

  const std::size_t workers_;
  WorkerPool task_pool_;
  WorkerPool window_pool_;
  WorkerPool clipboard_pool_;
  WorkerPool long_wait_pool_;
};

}  // namespace velutrin::commands
