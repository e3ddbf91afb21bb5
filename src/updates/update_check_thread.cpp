/*
 * Runs update checks on a background thread and opens the notice window when one is due. start
 * spawns loop, which waits, looks at stopping_ and then calls run_pass. stop sets stopping_ before
 * it notifies, so a loop woken by it sees the flag and returns.
 */
#include "updates/update_check_thread.h"

namespace velutrin::updates {

bool should_show_notice(std::string_view state, std::int64_t now, std::int64_t next_notice_not_before,
                        const Result<std::int64_t>& reminder) {
  if (state != state::available || now < next_notice_not_before) return false;
  // A failed read counts as due. With a reminder of 500, the notice is held back at 499 and
  // allowed at 500.
  return !reminder || now >= *reminder;
}

UpdateCheckThread::UpdateCheckThread(UpdateService& service, Sleeper& sleeper, Spawner& spawner,
                                     std::function<bool()> show_notice)
    : service_(service),
      sleeper_(sleeper),
      spawner_(spawner),
      show_notice_(std::move(show_notice)),
      wake_(sleeper.make_wake_signal()) {}

UpdateCheckThread::~UpdateCheckThread() { stop(); }

Status UpdateCheckThread::start() {
  const std::lock_guard lock(mutex_);
  // The lock is held through the spawn, so two callers cannot both start a thread. After stop,
  // start does nothing and still reports ok.
  if (thread_.joinable() || stopping_) return ok();
  if (!wake_) return fail("the update check cannot wait");
  auto thread = spawner_.spawn(ThreadOptions{.name = "velutrin-update-check", .stack_size_bytes = 0, .on_failure = {}}, [this] { loop(); });
  if (!thread) return fail(thread.error());
  thread_ = std::move(*thread);
  return ok();
}

void UpdateCheckThread::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (wake_) wake_->notify();
  // Joined outside the lock, because loop takes mutex_ before it can return.
  thread_.join();
}

void UpdateCheckThread::run_pass() {
  const UpdateStatus status = service_.run_update_check();
  const std::int64_t now = service_.now_seconds();
  const auto reminder = read_update_reminder(service_.settings().files.reminder_path());
  if (!should_show_notice(status.state, now, next_notice_not_before_, reminder)) return;
  // When no window opened, neither bound moves, so the next pass tries again.
  if (!show_notice_ || !show_notice_()) return;
  // A failed write is logged by the service; the in-memory bound still keeps
  // the notice to once a day.
  (void)service_.remember_notice_shown(now);
  // Saturates, since adding a day near INT64_MAX would overflow.
  next_notice_not_before_ = now > INT64_MAX - kReminderDelaySeconds ? INT64_MAX : now + kReminderDelaySeconds;
}

void UpdateCheckThread::loop() {
  Millis wait = kFirstCheckDelay;
  while (true) {
    wake_->wait_for(wait);
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    run_pass();
    wait = kCheckInterval;
  }
}

}  // namespace velutrin::updates
