// The thread that types the shortcuts of remapped mouse buttons and wheel
// tilts. The mouse hook only hands it a shortcut: a slot in a fixed ring
// that the hook thread alone fills and the worker alone empties, and a wake
// only when the worker sleeps, which the hook may leave until its callback
// has returned. No lock, no allocation, no job object on the callback's path.
// Shortcuts are typed one after another in the order they were handed over.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/sleeper.h"
#include "common/spawner.h"
#include "keyboard_hook/mouse_remaps.h"

namespace velutrin::keyboard_hook {

class MouseShortcutWorker {
 public:
  MouseShortcutWorker(Sleeper& sleeper, std::function<void(MouseShortcut)> type);
  // Stops the thread and joins it; shortcuts not typed yet are dropped.
  ~MouseShortcutWorker();
  MouseShortcutWorker(const MouseShortcutWorker&) = delete;
  MouseShortcutWorker& operator=(const MouseShortcutWorker&) = delete;

  // False when the thread could not be started.
  bool start(Spawner& spawner);
  enum class HandOver : std::uint8_t { refused, queued, queued_worker_asleep };
  // From the one thread that hands shortcuts over (the hook thread): puts
  // the shortcut in the ring and wakes nobody. `refused` when no worker runs
  // or the ring is full (the worker is far behind); `queued_worker_asleep`
  // when the worker sleeps and wake() must follow.
  HandOver hand_over_unwoken(MouseShortcut shortcut);
  void wake() { wake_->notify(); }

 private:
  void run();
  [[nodiscard]] bool empty() const;

  // More presses than a hand makes before a shortcut is typed.
  static constexpr std::uint32_t kCapacity = 64;

  std::unique_ptr<WakeSignal> wake_;
  const std::function<void(MouseShortcut)> type_;
  std::array<std::atomic<MouseShortcut>, kCapacity> ring_{};
  // Counters, not indices: head - tail is the number waiting.
  std::atomic<std::uint32_t> head_{0};  // written by the worker
  std::atomic<std::uint32_t> tail_{0};  // written by the hook thread
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
  Thread thread_;
};

}  // namespace velutrin::keyboard_hook
