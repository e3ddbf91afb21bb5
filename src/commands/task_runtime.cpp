#include "commands/task_runtime.h"

#include <algorithm>

#include "common/log.h"

namespace velutrin::commands {

TaskRuntime::TaskRuntime(Spawner& spawner, std::size_t workers, std::size_t long_wait_limit,
                         Millis idle_thread_lifetime)
    : workers_(workers),
      task_pool_(spawner, "velutrin-task", workers, Millis(0)),
      window_pool_(spawner, "velutrin-window", window_threads_limit, idle_thread_lifetime),
      clipboard_pool_(spawner, "velutrin-clipboard", clipboard_threads_limit, idle_thread_lifetime),
      long_wait_pool_(spawner, "velutrin-long-wait", long_wait_limit, idle_thread_lifetime) {
  task_pool_.start_threads(workers);
}

TaskRuntime::~TaskRuntime() { stop(); }

Status TaskRuntime::spawn(Pool pool, std::function<void()> task) {
  switch (pool) {
    case Pool::task_workers: return task_pool_.push(std::move(task), false);
    case Pool::window_workers: return window_pool_.push(std::move(task), true);
    case Pool::clipboard_waits: return clipboard_pool_.push(std::move(task), true);
    case Pool::long_waits: return long_wait_pool_.push(std::move(task), true);
  }
  return fail("unknown worker pool");
}

void TaskRuntime::stop() {
  task_pool_.stop();
  window_pool_.stop();
  clipboard_pool_.stop();
  long_wait_pool_.stop();
}

void TaskRuntime::WorkerPool::start_threads(std::size_t count) {
  const std::lock_guard lock(mutex_);
  while (threads_.size() < count) {
    if (auto started = start_thread_locked(); !started) {
      log_line("failed to start a command worker: " + started.error());
      return;
    }
  }
}

Status TaskRuntime::WorkerPool::start_thread_locked() {
  if (threads_.size() >= limit_) return fail("the pool has reached its limit");
  const std::uint64_t id = next_id_++;
  auto thread = spawner_.spawn({thread_name_, 0}, [this, id] { work(id); });
  if (!thread) return fail(std::move(thread.error()));
  threads_.push_back(Worker{id, std::move(*thread)});
  // Counted idle until it takes a task, so one new thread serves one task.
  ++idle_;
  return ok();
}

Status TaskRuntime::WorkerPool::push(std::function<void()> task, bool grow) {
  std::vector<Thread> retired;
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return fail("the task runtime has stopped");
    retired.swap(retired_);
    if (grow && idle_ <= tasks_.size()) {
      if (auto started = start_thread_locked(); !started && threads_.empty()) {
        return fail("the task runtime has no worker: " + started.error());
      }
    }
    if (threads_.empty()) return fail("the task runtime has no worker");
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  // Joined outside the lock: a retired thread may still be on its way out.
  retired.clear();
  return ok();
}

void TaskRuntime::WorkerPool::stop() {
  std::vector<Worker> threads;
  std::vector<Thread> retired;
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
    threads.swap(threads_);
    retired.swap(retired_);
  }
  wake_.notify_all();
  // A dropped task's call is released outside the lock: its reply answers
  // as unanswered, and whatever it held goes now, before the parts it
  // reaches.
  dropped.clear();
  threads.clear();  // joins
  retired.clear();
}

void TaskRuntime::WorkerPool::work(std::uint64_t id) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      const auto has_work = [this] { return stopping_ || !tasks_.empty(); };
      if (idle_lifetime_ > Millis(0)) {
        if (!wake_.wait_for(lock, idle_lifetime_, has_work)) {
          // Idle for its whole lifetime: the thread goes, and the next push
          // (or the stop) joins it.
          const auto self = std::ranges::find(threads_, id, &Worker::id);
          if (self != threads_.end()) {
            retired_.push_back(std::move(self->thread));
            threads_.erase(self);
          }
          --idle_;
          return;
        }
      } else {
        wake_.wait(lock, has_work);
      }
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      --idle_;
    }
    try {
      task();
    } catch (const std::exception& error) {
      log_line(std::string("command task failed: ") + error.what());
    } catch (...) {
      log_line("command task failed");
    }
    // The task and what it captured go before the thread counts as idle.
    task = nullptr;
    const std::lock_guard lock(mutex_);
    ++idle_;
  }
}

}  // namespace velutrin::commands
