#include "platform/threads.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

namespace velutrin::platform {
namespace {

TEST(WindowsThreads, SpawnsNamedThreadWithLargeStackAndJoins) {
  const auto spawner = make_system_spawner();
  std::atomic<int> ran{0};
  auto thread = spawner->spawn({.name = "velutrin-test", .stack_size_bytes = 8U << 20U}, [&] {
    // Touch a good part of the requested stack.
    volatile char buffer[4U << 20U];
    buffer[0] = 1;
    buffer[sizeof(buffer) - 1] = 1;
    ran = buffer[0] + buffer[sizeof(buffer) - 1];
  });
  ASSERT_TRUE(thread.has_value()) << thread.error();
  thread->join();
  EXPECT_EQ(ran.load(), 2);
}

// A thread that serves the system's input (a low-level hook) runs above
// normal priority, so a busy PC reaches its callbacks in time.
TEST(WindowsThreads, AThreadServingInputRunsAboveNormalPriority) {
  const auto spawner = make_system_spawner();
  std::atomic<int> priority{-100};
  std::atomic<int> ordinary{-100};
  auto serving = spawner->spawn({.name = "velutrin-test-hook", .serves_input = true},
                                [&] { priority = GetThreadPriority(GetCurrentThread()); });
  auto plain = spawner->spawn({.name = "velutrin-test"}, [&] { ordinary = GetThreadPriority(GetCurrentThread()); });
  ASSERT_TRUE(serving.has_value()) << serving.error();
  ASSERT_TRUE(plain.has_value()) << plain.error();
  serving->join();
  plain->join();
  EXPECT_EQ(priority.load(), THREAD_PRIORITY_HIGHEST);
  EXPECT_EQ(ordinary.load(), THREAD_PRIORITY_NORMAL);
}

}  // namespace
}  // namespace velutrin::platform
