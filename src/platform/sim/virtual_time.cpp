#include "platform/sim/virtual_time.h"

#include <thread>

#include "common/log.h"
#include "common/thread_body.h"
#include "platform/sim/session_timing.h"

namespace velutrin::sim {
namespace {

// Which VirtualTime, if any, manages the current thread.
thread_local const VirtualTime* current_owner = nullptr;

class ManagedThread final : public ThreadControl {
 public:
  explicit ManagedThread(std::thread thread) : thread_(std::move(thread)) {}
  ~ManagedThread() override {
    if (thread_.joinable()) thread_.detach();
  }
  void join() override {
    if (thread_.joinable()) thread_.join();
  }
  void detach() override {
    if (thread_.joinable()) thread_.detach();
  }

 private:
  std::thread thread_;
};

class VirtualWakeSignal final : public WakeSignal {
 public:
  explicit VirtualWakeSignal(VirtualTime& time) : time_(time) {}

  bool wait_for(Millis timeout) override {
    std::unique_lock lock(time_.mutex());
    const std::function<bool()> ready = [this] { return signalled_; };
    const bool woken = time_.block_until(lock, ready, time_.wait_deadline_locked(timeout));
    signalled_ = false;
    return woken;
  }
  void wait() override {
    std::unique_lock lock(time_.mutex());
    const std::function<bool()> ready = [this] { return signalled_; };
    time_.block_until(lock, ready, std::nullopt);
    signalled_ = false;
  }
  void notify() override {
    const std::lock_guard lock(time_.mutex());
    signalled_ = true;
    time_.notify_locked();
  }

 private:
  VirtualTime& time_;
  bool signalled_{false};
};

}  // namespace

WallTime VirtualTime::default_wall_start() {
  using namespace std::chrono;
  return sys_days{year{2026} / January / 1};
}

VirtualTime::VirtualTime(WallTime wall_start) : wall_start_(wall_start) {}

VirtualTime::~VirtualTime() {
  std::unique_lock lock(mutex_);
  shutting_down_ = true;
  for (auto& waiter : waiters_) waiter.wake.notify_one();
  // Threads still running hold a reference to this object: wait for them.
  if (!barrier_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return live_ == 0; })) {
    log_line("virtual time destroyed while managed threads still run");
    std::terminate();
  }
}

// Time moves only in advance(), under the lock and while every managed
// thread is blocked: a reader needs no lock to see it, and a hook callback
// that reads the clock never waits for threads woken just before.
Millis VirtualTime::monotonic() const { return now_.load(); }

WallTime VirtualTime::wall() const { return wall_start_ + now_.load(); }

void VirtualTime::sleep_for(Millis duration) {
  std::unique_lock lock(mutex_);
  const std::function<bool()> never = [] { return false; };
  block_until(lock, never, wait_deadline_locked(duration));
}

void VirtualTime::sleep_exactly(Millis duration) {
  std::unique_lock lock(mutex_);
  const std::function<bool()> never = [] { return false; };
  block_until(lock, never, now_.load() + duration);
}

void VirtualTime::set_wait_tick(std::uint32_t tick_us) {
  const std::lock_guard lock(mutex_);
  wait_tick_us_ = tick_us;
}

Millis VirtualTime::wait_deadline_locked(Millis duration) const {
  const Millis deadline = now_.load() + duration;
  // A wait of nothing only gives the processor up.
  if (duration <= Millis(0)) return deadline;
  return tick_at_or_after(deadline, wait_tick_us_);
}

std::unique_ptr<WakeSignal> VirtualTime::make_wake_signal() { return std::make_unique<VirtualWakeSignal>(*this); }

Result<Thread> VirtualTime::spawn(const ThreadOptions& options, std::function<void()> body) {
  {
    const std::lock_guard lock(mutex_);
    if (failing_spawns_ > 0) {
      --failing_spawns_;
      return fail("cannot create thread " + options.name + ": resource temporarily unavailable");
    }
    ++live_;
    ++spawned_;
    spawned_names_.push_back(options.name);
  }
  try {
    std::thread thread([this, body = std::move(body), name = options.name, on_failure = options.on_failure] {
      current_owner = this;
      run_thread_body(name, body, on_failure);
      current_owner = nullptr;
      const std::lock_guard lock(mutex_);
      --live_;
      barrier_cv_.notify_all();
    });
    return Thread(std::make_unique<ManagedThread>(std::move(thread)));
  } catch (const std::system_error& error) {
    const std::lock_guard lock(mutex_);
    --live_;
    return fail(std::string("cannot create thread ") + options.name + ": " + error.what());
  }
}

bool VirtualTime::block_until(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                              std::optional<Millis> deadline) {
  const bool managed = current_owner == this;
  auto waiter = waiters_.emplace(waiters_.end(), &ready, deadline, managed);
  if (managed) ++blocked_managed_;
  barrier_cv_.notify_all();  // the barrier may now be satisfied
  waiter->wake.wait(lock, [&] { return shutting_down_ || waiter_ready_locked(*waiter); });
  if (managed) --blocked_managed_;
  waiters_.erase(waiter);
  return ready();
}

void VirtualTime::notify_locked() {
  for (auto& waiter : waiters_) {
    if (shutting_down_ || waiter_ready_locked(waiter)) waiter.wake.notify_one();
  }
  barrier_cv_.notify_all();
}

bool VirtualTime::waiter_ready_locked(const Waiter& waiter) const {
  return (*waiter.ready)() || (waiter.deadline && *waiter.deadline <= now_.load());
}

bool VirtualTime::idle_locked() const {
  if (blocked_managed_ < live_) return false;
  for (const auto& waiter : waiters_) {
    if (waiter.managed && waiter_ready_locked(waiter)) return false;
  }
  return true;
}

bool VirtualTime::run_until_idle_locked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds real_limit) {
  // Blocked threads whose wait is over are woken; give them the lock until
  // they have all settled again.
  const auto give_up = std::chrono::steady_clock::now() + real_limit;
  while (!idle_locked()) {
    notify_locked();
    if (barrier_cv_.wait_until(lock, give_up) == std::cv_status::timeout && !idle_locked()) {
      log_line("virtual time: managed threads did not become idle");
      return false;
    }
  }
  return true;
}

bool VirtualTime::run_until_idle(std::chrono::milliseconds real_limit) {
  std::unique_lock lock(mutex_);
  return run_until_idle_locked(lock, real_limit);
}

void VirtualTime::advance(Millis duration) {
  std::unique_lock lock(mutex_);
  const Millis target = now_.load() + duration;
  for (;;) {
    run_until_idle_locked(lock, std::chrono::seconds(10));
    std::optional<Millis> next;
    for (const auto& waiter : waiters_) {
      if (waiter.deadline && *waiter.deadline > now_.load() && *waiter.deadline <= target &&
          (!next || *waiter.deadline < *next)) {
        next = waiter.deadline;
      }
    }
    if (!next) break;
    now_.store(*next);
    notify_locked();
  }
  now_.store(target);
  notify_locked();
  run_until_idle_locked(lock, std::chrono::seconds(10));
}

void VirtualTime::fail_next_spawns(int count) {
  const std::lock_guard lock(mutex_);
  failing_spawns_ = count;
}

std::size_t VirtualTime::live_threads() const {
  const std::lock_guard lock(mutex_);
  return live_;
}

std::size_t VirtualTime::spawned_threads() const {
  const std::lock_guard lock(mutex_);
  return spawned_;
}

std::vector<std::string> VirtualTime::spawned_thread_names() const {
  const std::lock_guard lock(mutex_);
  return spawned_names_;
}

}  // namespace velutrin::sim
