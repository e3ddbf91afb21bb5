#include "platform/sim/virtual_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace velutrin::sim {
namespace {

using std::chrono::milliseconds;

TEST(VirtualTime, SleepersWakeInDeadlineOrderAndSeeTheirDeadline) {
  VirtualTime time;
  std::mutex order_mutex;
  std::vector<std::pair<std::string, Millis>> order;
  std::vector<Thread> threads;
  for (const auto& [name, delay] : {std::pair{"c", 300}, {"a", 100}, {"b", 200}}) {
    auto thread = time.spawn({.name = name}, [&, name = std::string(name), delay = delay] {
      time.sleep_for(milliseconds(delay));
      const std::lock_guard lock(order_mutex);
      order.emplace_back(name, time.monotonic());
    });
    ASSERT_TRUE(thread.has_value());
    threads.push_back(std::move(*thread));
  }
  time.advance(milliseconds(250));
  {
    const std::lock_guard lock(order_mutex);
    ASSERT_EQ(order.size(), 2U);
    EXPECT_EQ(order[0], (std::pair<std::string, Millis>{"a", milliseconds(100)}));
    EXPECT_EQ(order[1], (std::pair<std::string, Millis>{"b", milliseconds(200)}));
  }
  time.advance(milliseconds(50));
  EXPECT_EQ(order.size(), 3U);
  EXPECT_EQ(time.monotonic(), milliseconds(300));
}

// With Windows' timer a timed wait ends at the first tick (every 15.625 ms)
// at or after its deadline.
TEST(VirtualTime, WaitsEndAtTheNextTickWhenTheTimerMovesInTicks) {
  VirtualTime time;
  time.set_wait_tick(15625);
  std::vector<Millis> woke;
  std::mutex woke_mutex;
  auto sleeper = time.spawn({.name = "sleeper"}, [&] {
    auto signal = time.make_wake_signal();
    for (const int wait : {4, 4, 16, 35, 0}) {
      if (wait == 35) {
        (void)signal->wait_for(milliseconds(wait));
      } else {
        time.sleep_for(milliseconds(wait));
      }
      const std::lock_guard lock(woke_mutex);
      woke.push_back(time.monotonic());
    }
  });
  ASSERT_TRUE(sleeper.has_value());
  time.advance(milliseconds(200));
  sleeper->join();
  const std::vector<Millis> expected{milliseconds(16), milliseconds(32), milliseconds(63), milliseconds(110),
                                     milliseconds(110)};
  EXPECT_EQ(woke, expected);
}

TEST(VirtualTime, PeriodicLoopRunsOncePerPeriod) {
  VirtualTime time;
  std::atomic<int> ticks{0};
  std::atomic<bool> stop{false};
  auto signal = time.make_wake_signal();
  auto thread = time.spawn({.name = "ticker"}, [&] {
    while (!stop) {
      if (signal->wait_for(milliseconds(1000))) continue;
      ++ticks;
    }
  });
  ASSERT_TRUE(thread.has_value());
  time.advance(milliseconds(10'500));
  EXPECT_EQ(ticks.load(), 10);
  stop = true;
  signal->notify();
  thread->join();
  EXPECT_EQ(time.live_threads(), 0U);
}

TEST(VirtualTime, WakeSignalGivenEarlyEndsTheWaitWithoutTimeMoving) {
  VirtualTime time;
  auto signal = time.make_wake_signal();
  std::atomic<bool> woken{false};
  auto thread = time.spawn({.name = "waiter"}, [&] { woken = signal->wait_for(milliseconds(60'000)); });
  ASSERT_TRUE(time.run_until_idle());
  signal->notify();
  thread->join();
  EXPECT_TRUE(woken.load());
  EXPECT_EQ(time.monotonic(), milliseconds(0));
}

TEST(VirtualTime, ScriptedSpawnFailureIsSeenByTheCaller) {
  VirtualTime time;
  time.fail_next_spawns(1);
  const auto failed = time.spawn({.name = "velutrin-analytics"}, [] {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("velutrin-analytics"), std::string::npos);
  auto next = time.spawn({.name = "next"}, [] {});
  EXPECT_TRUE(next.has_value());
}

TEST(VirtualTime, WallTimeFollowsVirtualTime) {
  VirtualTime time;
  time.advance(milliseconds(1500));
  EXPECT_EQ(time.wall() - VirtualTime::default_wall_start(), milliseconds(1500));
}

}  // namespace
}  // namespace velutrin::sim
