#include "commands/task_runtime.h"

#include "common/log.h"

namespace velutrin::commands {

TaskRuntime::TaskRuntime(Spawner& spawner, std::size_t workers, std::size_t blocking_limit)
    : task_pool_(spawner, "velutrin-task", workers), blocking_pool_(spawner, "velutrin-blocking", blocking_limit) {
  task_pool_.start_threads(workers);
}

TaskRuntime::~TaskRuntime() { stop(); }

Status TaskRuntime::spawn(std::function<void()> task) { return task_pool_.push(std::move(task), false); }

Status TaskRuntime::spawn_blocking(std::function<void()> task) { return blocking_pool_.push(std::move(task), true); }

void TaskRuntime::stop() {
  task_pool_.stop();
  blocking_pool_.stop();
}

void TaskRuntime::Pool::start_threads(std::size_t count) {
  const std::lock_guard lock(mutex_);
  while (threads_.size() < count) {
    if (auto started = start_thread_locked(); !started) {
      log_line("failed to start a command worker: " + started.error());
      return;
    }
  }
}

Status TaskRuntime::Pool::start_thread_locked() {
  if (threads_.size() >= limit_) return fail("the pool has reached its limit");
  auto thread = spawner_.spawn({thread_name_, 0}, [this] { work(); });
  if (!thread) return fail(std::move(thread.error()));
  threads_.push_back(std::move(*thread));
  // Counted idle until it takes a task, so one new thread serves one task.
  ++idle_;
  return ok();
}

Status TaskRuntime::Pool::push(std::function<void()> task, bool grow) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return fail("the task runtime has stopped");
    if (grow && idle_ <= tasks_.size()) {
      if (auto started = start_thread_locked(); !started && threads_.empty()) {
        return fail("the task runtime has no worker: " + started.error());
      }
    }
    if (threads_.empty()) return fail("the task runtime has no worker");
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return ok();
}

void TaskRuntime::Pool::stop() {
  std::vector<Thread> threads;
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
    threads.swap(threads_);
  }
  wake_.notify_all();
  // A dropped task's call is released outside the lock: its reply answers
  // as unanswered, and whatever it held goes now, before the parts it
  // reaches.
  dropped.clear();
  threads.clear();  // joins
}

std::size_t TaskRuntime::Pool::started() const {
  const std::lock_guard lock(mutex_);
  return threads_.size();
}

void TaskRuntime::Pool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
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
