#include "clipboard_manager/history_open_worker.h"

namespace velutrin::clipboard_manager {

HistoryOpenWorker::HistoryOpenWorker(Spawner& spawner, Sleeper& sleeper, std::function<void()> open_history)
    : spawner_(spawner), open_history_(std::move(open_history)), wake_(sleeper.make_wake_signal()) {}

HistoryOpenWorker::~HistoryOpenWorker() { stop(); }

Status HistoryOpenWorker::start() {
  stopping_ = false;
  auto worker = spawner_.spawn({.name = "clipboard-history-open"}, [this] { loop(); });
  if (!worker) return std::unexpected(worker.error());
  worker_ = std::move(*worker);
  return ok();
}

void HistoryOpenWorker::stop() {
  if (!worker_.joinable()) return;
  stopping_ = true;
  wake_->notify();
  worker_.join();
}

void HistoryOpenWorker::request() {
  // A press while one is already waiting adds nothing.
  if (!pending_.exchange(true, std::memory_order_acq_rel)) wake_->notify();
}

void HistoryOpenWorker::loop() {
  while (!stopping_) {
    wake_->wait();
    if (stopping_) return;
    if (pending_.exchange(false, std::memory_order_acq_rel)) open_history_();
  }
}

}  // namespace velutrin::clipboard_manager
