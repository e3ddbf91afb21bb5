/*
 * Runs queued, timed and requested jobs on one thread. The post functions add work under mutex_,
 * and run() takes out one job per round, executes it unlocked and sleeps on wake_ when nothing is
 * due. A pending request goes first, then the queue; a timed job that is due waits until the queue
 * is empty.
 */
#include "autoswitch/engine_worker.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "common/log.h"

namespace velutrin::autoswitch {

EngineWorker::EngineWorker(const Clock& clock, Sleeper& sleeper, Spawner& spawner, std::function<void()> on_request)
    : clock_(clock), wake_(sleeper.make_wake_signal()), on_request_(std::move(on_request)) {
  Result<Thread> thread = spawner.spawn(ThreadOptions{"velutrin-autoswitch", 0}, [this] { run(); });
  if (!thread) {
    log_line("failed to start the auto-switching worker: " + thread.error());
    return;
  }
  {
    // Set only once the thread exists; after a failed spawn started_ stays false and the post
    // functions refuse jobs.
    const std::lock_guard lock(mutex_);
    started_ = true;
  }
  thread_ = std::move(*thread);
}

EngineWorker::~EngineWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_->notify();
  thread_.join();
}

bool EngineWorker::running() const {
  const std::lock_guard lock(mutex_);
  return started_ && !stopping_;
}

bool EngineWorker::post(std::function<void()> job) {
  if (!post_unwoken(std::move(job))) return false;
  wake_->notify();
  return true;
}

bool EngineWorker::post_unwoken(std::function<void()> job) {
  const std::lock_guard lock(mutex_);
  if (!started_ || stopping_) return false;
  jobs_.push_back(std::move(job));
  return true;
}

bool EngineWorker::post_at(Millis deadline, std::function<void()> job) {
  if (!post_at_unwoken(deadline, std::move(job))) return false;
  if (std::this_thread::get_id() != worker_id_.load(std::memory_order_relaxed)) wake_->notify();
  return true;
}

bool EngineWorker::post_at_unwoken(Millis deadline, std::function<void()> job) {
  const std::lock_guard lock(mutex_);
  if (!started_ || stopping_) return false;
  // Jobs with equal deadlines keep the order in which they were added.
  timed_.emplace(deadline, std::move(job));
  return true;
}

bool EngineWorker::post_deferred(std::function<void()> job) {
  if (!post_unwoken(std::move(job))) return false;
  // Marked after the job is queued, so the wake-up that uses the mark finds the job there.
  defer_wake();
  return true;
}

bool EngineWorker::post_at_deferred(Millis deadline, std::function<void()> job) {
  if (!post_at_unwoken(deadline, std::move(job))) return false;
  defer_wake();
  return true;
}

void EngineWorker::run() {
  worker_id_.store(std::this_thread::get_id());
  for (;;) {
    std::function<void()> job;
    std::optional<Millis> wait;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      // The flag is cleared before the job runs, so a request made during on_request_ brings
      // another run.
      if (requested_.exchange(false) && on_request_) {
        job = on_request_;
      } else if (!jobs_.empty()) {
        // Moved out so that it can run after the lock is released; a job may then post further
        // jobs without deadlock.
        job = std::move(jobs_.front());
        jobs_.pop_front();
      } else if (!timed_.empty()) {
        const Millis now = clock_.monotonic();
        const auto first = timed_.begin();
        if (first->first <= now) {
          job = std::move(first->second);
          timed_.erase(first);
        } else {
          // With a deadline of 1030 ms and the clock at 1000 ms the worker sleeps 30 ms, unless a
          // wake-up makes it look again.
          wait = first->first - now;
        }
      }
    }
    if (job) {
      // A job that throws is logged and dropped; the loop goes on with the next one.
      try {
        job();
      } catch (const std::exception& error) {
        log_line(std::string("auto-switching job failed: ") + error.what());
      } catch (...) {
        log_line("auto-switching job failed");
      }
      continue;
    }
    if (wait) {
      (void)wake_->wait_for(*wait);
    } else {
      wake_->wait();
    }
  }
}

}  // namespace velutrin::autoswitch
