#include "commands/task_runtime.h"

#include "common/log.h"

namespace velutrin::commands {

TaskRuntime::TaskRuntime(Spawner& spawner, std::size_t workers) {
  for (std::size_t i = 0; i < workers; ++i) {
    auto thread = spawner.spawn({"velutrin-task", 0}, [this] { work(); });
    if (!thread) {
      log_line("failed to start a command worker: " + thread.error());
      break;
    }
    threads_.push_back(std::move(*thread));
  }
}

TaskRuntime::~TaskRuntime() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

Status TaskRuntime::spawn(std::function<void()> task) {
  if (threads_.empty()) return fail("the task runtime has no worker");
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return fail("the task runtime has stopped");
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return ok();
}

void TaskRuntime::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& error) {
      log_line(std::string("command task failed: ") + error.what());
    } catch (...) {
      log_line("command task failed");
    }
  }
}

}  // namespace velutrin::commands
