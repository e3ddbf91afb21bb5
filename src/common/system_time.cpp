/*
 * Backs the clock and sleeper interfaces with the standard library's steady and system clocks, and
 * builds wake signals from a flag guarded by a mutex and a condition variable.
 */
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/sleeper.h"

namespace velutrin {

Millis SystemClock::monotonic() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

WallTime SystemClock::wall() const { return std::chrono::system_clock::now(); }

namespace {

class SystemWakeSignal final : public WakeSignal {
 public:
  bool wait_for(Millis timeout) override {
    std::unique_lock lock(mutex_);
    const bool woken = cv_.wait_for(lock, timeout, [this] { return signalled_; });
    // Cleared under the same lock that saw it set, so one wake-up serves one wait. Several
    // notifies before a wait collapse into one, because the flag does not count.
    signalled_ = false;
    return woken;
  }
  void wait() override {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }
  void notify() override {
    {
      const std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_{false};
};

}  // namespace

void SystemSleeper::sleep_for(Millis duration) { std::this_thread::sleep_for(duration); }

std::unique_ptr<WakeSignal> SystemSleeper::make_wake_signal() { return std::make_unique<SystemWakeSignal>(); }

}  // namespace velutrin
