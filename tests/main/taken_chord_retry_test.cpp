// The pace at which chords another program held are tried again: once per
// period while the program runs, and never after its end has begun.
#include "main/taken_chord_retry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/threads.h"

namespace velutrin::app {
namespace {

TEST(TakenChordRetry, AsksOncePerPeriodAndEndsAtOnce) {
  SystemSleeper sleeper;
  std::atomic<int> asked{0};
  const auto spawner = platform::make_system_spawner();
  const auto started = std::chrono::steady_clock::now();
  {
    TakenChordRetry retry(sleeper, [&asked] { ++asked; }, Millis{20});
    ASSERT_TRUE(retry.start(*spawner));
    while (asked.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int at_end = asked.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(asked.load(), at_end) << "asked again after the end";
  // Three periods passed before the end: never faster than the pace.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60));
}

TEST(TakenChordRetry, ALongPeriodDoesNotHoldUpTheEnd) {
  SystemSleeper sleeper;
  std::atomic<int> asked{0};
  const auto spawner = platform::make_system_spawner();
  const auto started = std::chrono::steady_clock::now();
  {
    TakenChordRetry retry(sleeper, [&asked] { ++asked; });
    ASSERT_TRUE(retry.start(*spawner));
  }
  EXPECT_EQ(asked.load(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kTakenChordRetryEvery);
}

}  // namespace
}  // namespace velutrin::app
