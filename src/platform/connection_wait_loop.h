// The thread of a ConnectionWaiter, the same on both systems: the waits
// with their deadlines, one blocking wait on all of them at once, and each
// wait ended exactly once. What the system does (watching a listener,
// waiting, taking a connection, waking the thread) comes from `System`:
//
//   struct Watch;        what it keeps for one waiting listener
//   Handle               what its wait() waits on for one Watch
//   Result<Watch> watch(LoopbackListener&, std::function<void()> wake);
//                        the listener's cancel() calls `wake` from now on
//   void unwatch(LoopbackListener&, Watch&);   and no longer
//   Handle handle(const Watch&) const;
//   bool cancelled(const LoopbackListener&) const;
//   void wait(const std::vector<Handle>&, Millis timeout);
//                        returns when one may be ready, on wake(), or at timeout
//   std::optional<Accepted> take_ready(LoopbackListener&, Watch&);
//                        a connection (or an error) if one is waiting, else nothing
//   void wake();
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/spawner.h"
#include "platform/loopback_listener.h"

namespace velutrin::platform {

// A listener's cancel: the flag the connection waiter looks at, and the
// wake of the waiter that holds it, if one does.
class ListenerCancel {
 public:
  void cancel() {
    cancelled_.store(true);
    const std::lock_guard lock(mutex_);
    if (waker_) waker_();
  }
  [[nodiscard]] bool cancelled() const { return cancelled_.load(); }
  void set_waker(std::function<void()> waker) {
    const std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::function<void()> waker_;
};

template <class System>
class ConnectionWaitLoop final : public ConnectionWaiter {
 public:
  // Makes the System from `system_arguments`.
  template <class... SystemArguments>
  explicit ConnectionWaitLoop(SystemArguments&&... system_arguments)
      : system_(std::forward<SystemArguments>(system_arguments)...) {}
  ~ConnectionWaitLoop() override { stop(); }
  ConnectionWaitLoop(const ConnectionWaitLoop&) = delete;
  ConnectionWaitLoop& operator=(const ConnectionWaitLoop&) = delete;

  Status start(Spawner& spawner) {
    auto thread = spawner.spawn({"velutrin-connections", 0}, [this] { run(); });
    if (!thread) return fail(std::move(thread.error()));
    thread_ = std::move(*thread);
    return ok();
  }

  void wait_for_connection(LoopbackListener& listener, Millis timeout, Arrival arrived) override {
    Accepted refused = fail(std::string(kLoopbackWaitCancelled));
    {
      const std::lock_guard lock(mutex_);
      if (!stopping_) {
        auto watch = system_.watch(listener, [this] { system_.wake(); });
        if (watch) {
          const auto deadline = Clock::now() + std::max(timeout, Millis(0));
          waits_.push_back(Wait{&listener, std::move(*watch), deadline, std::move(arrived)});
          system_.wake();
          return;
        }
        refused = fail(std::move(watch.error()));
      }
    }
    arrived(std::move(refused));
  }

  void stop() override {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    system_.wake();
    thread_.join();
  }

 private:
  using Clock = std::chrono::steady_clock;
  using Handle = decltype(std::declval<const System&>().handle(std::declval<const typename System::Watch&>()));

  struct Wait {
    LoopbackListener* listener;  // its owner keeps it open until `arrived` has run
    typename System::Watch watch;
    Clock::time_point deadline;
    Arrival arrived;
  };
  struct Ended {
    Wait wait;
    Accepted accepted;
  };

  void run() {
    bool stopping = false;
    while (!stopping) {
      std::vector<Handle> handles;
      Millis timeout{-1};
      {
        const std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        for (const Wait& wait : waits_) {
          handles.push_back(system_.handle(wait.watch));
          const auto left = std::chrono::ceil<Millis>(std::max(wait.deadline - now, Clock::duration(0)));
          timeout = timeout < Millis(0) ? left : std::min(timeout, left);
        }
        if (stopping_) timeout = Millis(0);
      }
      system_.wait(handles, timeout);
      std::vector<Ended> ended;
      {
        const std::lock_guard lock(mutex_);
        stopping = stopping_;
        const auto now = Clock::now();
        for (auto wait = waits_.begin(); wait != waits_.end();) {
          std::optional<Accepted> outcome;
          if (stopping || system_.cancelled(*wait->listener)) {
            outcome.emplace(fail(std::string(kLoopbackWaitCancelled)));
          } else if (auto ready = system_.take_ready(*wait->listener, wait->watch)) {
            outcome.emplace(std::move(*ready));
          } else if (now >= wait->deadline) {
            outcome.emplace(std::optional<std::unique_ptr<LoopbackConnection>>());
          }
          if (!outcome) {
            ++wait;
            continue;
          }
          system_.unwatch(*wait->listener, wait->watch);
          ended.push_back(Ended{std::move(*wait), std::move(*outcome)});
          wait = waits_.erase(wait);
        }
      }
      // Outside the lock: an arrival may start the next wait at once.
      for (Ended& end : ended) end.wait.arrived(std::move(end.accepted));
    }
  }

  System system_;
  std::mutex mutex_;
  bool stopping_{false};
  std::vector<Wait> waits_;
  Thread thread_;
};

}  // namespace velutrin::platform
