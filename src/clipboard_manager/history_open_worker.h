// The hand-off of the history hotkey (Win+C) from the keyboard hook: the
// hook callback only asks, which neither waits nor allocates; opening the
// window, remembering the window in front and releasing the modifiers run on
// this owned worker. Presses while the worker is busy fold into one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "common/sleeper.h"
#include "common/spawner.h"

namespace velutrin::clipboard_manager {

class HistoryOpenWorker {
 public:
  HistoryOpenWorker(Spawner& spawner, Sleeper& sleeper, std::function<void()> open_history);
  ~HistoryOpenWorker();
  HistoryOpenWorker(const HistoryOpenWorker&) = delete;
  HistoryOpenWorker& operator=(const HistoryOpenWorker&) = delete;

  [[nodiscard]] Status start();
  void stop();
  // Safe inside a hook callback.
  void request();

 private:
  void loop();

  Spawner& spawner_;
  std::function<void()> open_history_;
  std::unique_ptr<WakeSignal> wake_;
  std::atomic<bool> pending_{false};
  std::atomic<bool> stopping_{false};
  Thread worker_;
};

}  // namespace velutrin::clipboard_manager
