// The engine's one worker thread. Everything of the engine that waits runs
// here, never on the keyboard-hook thread and never on a thread of its own
// per key: re-typing, the replay of held keys, the 30 ms commit of a pending
// delimiter, the foreground window's details. Jobs run one at a time in the
// order they were posted; timed jobs run when due, between jobs. The worker
// is stopped and joined when it is destroyed; jobs not yet run are dropped.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"

namespace velutrin::autoswitch {

class EngineWorker {
 public:
  // `on_request` is the one job the hook thread may ask for by request().
  EngineWorker(const Clock& clock, Sleeper& sleeper, Spawner& spawner, std::function<void()> on_request = {});
  ~EngineWorker();
  EngineWorker(const EngineWorker&) = delete;
  EngineWorker& operator=(const EngineWorker&) = delete;

  // False when the thread could not be started or has stopped: the job will not run.
  bool post(std::function<void()> job);
  // The same without waking the worker yet: for a caller on the hook thread
  // that has more to do first and must not share the processor with the
  // worker meanwhile. wake() follows.
  bool post_unwoken(std::function<void()> job);
  void wake() { wake_->notify(); }
  // Has the worker run `on_request` once, soon. It allocates nothing, so the
  // hook thread may ask on any key; asks before the worker got to it count once.
  void request() {
    if (!requested_.exchange(true)) wake_->notify();
  }
  // Runs `job` once the monotonic clock reaches `deadline`.
  bool post_at(Millis deadline, std::function<void()> job);

  // For the keyboard-hook thread. Waking a sleeping thread is a system call
  // and lets the worker take the processor while the key still waits for the
  // callback: these queue the job and only note that a wake-up is due, and
  // the hook thread calls wake_if_due() once its callback has returned.
  bool post_deferred(std::function<void()> job);
  bool post_at_deferred(Millis deadline, std::function<void()> job);
  void request_deferred() {
    if (!requested_.exchange(true)) defer_wake();
  }
  void defer_wake() { wake_due_.store(true); }
  [[nodiscard]] bool wake_due() const { return wake_due_.load(std::memory_order_relaxed); }
  void wake_if_due() {
    if (wake_due_.load(std::memory_order_relaxed) && wake_due_.exchange(false)) wake_->notify();
  }
  [[nodiscard]] bool running() const;
  // The caller is the worker itself: waiting for one of its jobs would never end.
  [[nodiscard]] bool on_worker_thread() const {
    return std::this_thread::get_id() == worker_id_.load(std::memory_order_relaxed);
  }

 private:
  void run();
  bool post_at_unwoken(Millis deadline, std::function<void()> job);

  const Clock& clock_;
  std::unique_ptr<WakeSignal> wake_;
  const std::function<void()> on_request_;
  std::atomic<bool> requested_{false};
  std::atomic<bool> wake_due_{false};
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  std::multimap<Millis, std::function<void()>> timed_;
  bool stopping_{false};
  bool started_{false};
  // The worker's own thread, once it runs: a job it posts is seen by its
  // loop without a wake-up.
  std::atomic<std::thread::id> worker_id_{};
  Thread thread_;
};

}  // namespace velutrin::autoswitch
