#include "common/serial_worker.h"

namespace velutrin {

SerialWorker::SerialWorker(Sleeper& sleeper, std::string name)
    : name_(std::move(name)), wake_(sleeper.make_wake_signal()) {}

SerialWorker::~SerialWorker() { stop(); }

void SerialWorker::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_->notify();
  thread_.join();
}

Status SerialWorker::start(Spawner& spawner) {
  auto thread = spawner.spawn({name_, 0, {}}, [this] { run(); });
  if (!thread) return fail(thread.error());
  thread_ = std::move(*thread);
  return ok();
}

void SerialWorker::post(Job job) {
  {
    const std::lock_guard lock(mutex_);
    pending_.push_back(std::move(job));
  }
  wake_->notify();
}

void SerialWorker::run() {
  while (true) {
    Job job;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (!pending_.empty()) {
        job = std::move(pending_.front());
        pending_.pop_front();
      }
    }
    if (job) {
      job();
    } else {
      wake_->wait();
    }
  }
}

}  // namespace velutrin
