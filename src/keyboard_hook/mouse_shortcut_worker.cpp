#include "keyboard_hook/mouse_shortcut_worker.h"

#include <exception>
#include <string>

#include "common/log.h"

namespace velutrin::keyboard_hook {

MouseShortcutWorker::MouseShortcutWorker(Sleeper& sleeper, std::function<void(MouseShortcut)> type)
    : wake_(sleeper.make_wake_signal()), type_(std::move(type)) {}

MouseShortcutWorker::~MouseShortcutWorker() {
  stopping_.store(true);
  wake_->notify();
  thread_.join();
}

bool MouseShortcutWorker::start(Spawner& spawner) {
  if (running_.load()) return true;
  Result<Thread> thread = spawner.spawn(ThreadOptions{"velutrin-mouse-remaps", 0, {}}, [this] { run(); });
  if (!thread) {
    log_line("failed to start the mouse remap worker: " + thread.error());
    return false;
  }
  running_.store(true);
  thread_ = std::move(*thread);
  return true;
}

bool MouseShortcutWorker::empty() const { return head_.load() == tail_.load(); }

MouseShortcutWorker::HandOver MouseShortcutWorker::hand_over_unwoken(MouseShortcut shortcut) {
  if (!running_.load(std::memory_order_relaxed)) return HandOver::refused;
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load() >= kCapacity) return HandOver::refused;
  ring_[tail % kCapacity].store(shortcut, std::memory_order_relaxed);
  tail_.store(tail + 1);
  // Both sides store, then look at the other's flag (sequentially
  // consistent): either the worker sees this shortcut before it sleeps, or
  // this thread sees it asleep and has it woken.
  return sleeping_.load() ? HandOver::queued_worker_asleep : HandOver::queued;
}

void MouseShortcutWorker::run() {
  while (!stopping_.load()) {
    while (!empty()) {
      const std::uint32_t head = head_.load(std::memory_order_relaxed);
      const MouseShortcut shortcut = ring_[head % kCapacity].load(std::memory_order_relaxed);
      head_.store(head + 1);
      if (stopping_.load()) return;
      try {
        type_(shortcut);
      } catch (const std::exception& error) {
        log_line(std::string("mouse remap failed: ") + error.what());
      }
    }
    sleeping_.store(true);
    // A shortcut handed over before the flag was seen set is not waited for.
    if (empty() && !stopping_.load()) wake_->wait();
    sleeping_.store(false);
  }
}

}  // namespace velutrin::keyboard_hook
