#include "platform/threads.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velutrin::platform
