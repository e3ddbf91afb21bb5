// Virtual time for the simulated session: a Clock, Sleeper and Spawner whose
// time moves only when the test says so. Threads started through it are
// "managed": the test can wait until every one of them is blocked (a
// quiescence barrier) and then move time on, waking sleepers in deadline order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"

namespace velutrin::sim {

class VirtualTime final : public Clock, public Sleeper, public Spawner {
 public:
  // 2026-01-01T00:00:00Z unless told otherwise.
  static WallTime default_wall_start();

  explicit VirtualTime(WallTime wall_start = default_wall_start());
  ~VirtualTime() override;
  VirtualTime(const VirtualTime&) = delete;
  VirtualTime& operator=(const VirtualTime&) = delete;

  // Clock
  [[nodiscard]] Millis monotonic() const override;
  [[nodiscard]] WallTime wall() const override;

  // Sleeper
  void sleep_for(Millis duration) override;
  // The same to the millisecond whatever the timer's tick: for a test's own
  // threads that play the user, whose keys come at any moment.
  void sleep_exactly(Millis duration);
  [[nodiscard]] std::unique_ptr<WakeSignal> make_wake_signal() override;

  // Spawner: a managed std::thread (names and stack sizes are not modelled).
  [[nodiscard]] Result<Thread> spawn(const ThreadOptions& options, std::function<void()> body) override;

  // --- The test's controls ---

  // Moves time forward by `duration`. Before each step, and at the end, waits
  // until the managed threads are idle; sleepers whose deadlines fall inside
  // the span wake one deadline at a time, in order.
  void advance(Millis duration);

  // Waits (in real time, at most `real_limit`) until every managed thread is
  // blocked on something virtual time cannot satisfy yet. False on time-out.
  bool run_until_idle(std::chrono::milliseconds real_limit = std::chrono::seconds(10));

  // The next `count` spawns fail with an error, as an exhausted system would.
  void fail_next_spawns(int count);

  // Timed waits (sleep_for, a wake signal's wait_for) end at the first tick
  // of this many microseconds at or after their deadline, as on Windows,
  // whose timer moves in ticks; 0: at the deadline itself.
  void set_wait_tick(std::uint32_t tick_us);
  // The deadline of a timed wait of `duration` from now. `mutex()` held.
  [[nodiscard]] Millis wait_deadline_locked(Millis duration) const;

  [[nodiscard]] std::size_t live_threads() const;
  [[nodiscard]] std::size_t spawned_threads() const;
  [[nodiscard]] std::vector<std::string> spawned_thread_names() const;

  // --- For other simulated facilities (message queues, hooks, devices) ---

  // The one lock that guards virtual time and every predicate passed to
  // block_until. Simulated state that a blocked thread waits for must be
  // changed under it, followed by notify().
  [[nodiscard]] std::mutex& mutex() const { return mutex_; }

  // Blocks the calling thread until `ready()` holds or virtual time reaches
  // `deadline` (monotonic). `lock` must hold mutex(). Returns ready().
  // A managed thread blocked here counts as idle while ready() is false.
  bool block_until(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                   std::optional<Millis> deadline);

  // The current virtual time for a caller that already holds mutex().
  [[nodiscard]] Millis now_locked() const { return now_.load(); }

  // Wakes the blocked threads whose predicates now hold, and the test
  // waiting for quiescence. `mutex()` must be held. Only those threads are
  // woken: waking every blocked thread on each change made them all queue
  // for the one lock, in front of a hook callback that needs it.
  void notify_locked();

 private:
  struct Waiter {
    Waiter(const std::function<bool()>* ready_test, std::optional<Millis> until, bool is_managed)
        : ready(ready_test), deadline(until), managed(is_managed) {}
    const std::function<bool()>* ready;
    std::optional<Millis> deadline;
    bool managed;
    std::condition_variable wake;
  };

  [[nodiscard]] bool idle_locked() const;
  [[nodiscard]] bool waiter_ready_locked(const Waiter& waiter) const;
  bool run_until_idle_locked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds real_limit);

  mutable std::mutex mutex_;
  // The test's quiescence barrier and the destructor wait here.
  std::condition_variable barrier_cv_;
  // Written under mutex_; read without it by monotonic() and wall().
  std::atomic<Millis> now_{Millis(0)};
  WallTime wall_start_;
  std::list<Waiter> waiters_;
  std::size_t live_{0};
  std::size_t blocked_managed_{0};
  std::size_t spawned_{0};
  std::vector<std::string> spawned_names_;
  int failing_spawns_{0};
  std::uint32_t wait_tick_us_{0};
  bool shutting_down_{false};
};

}  // namespace velutrin::sim
