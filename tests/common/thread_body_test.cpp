// The top of every started thread: whatever its body throws ends that thread
// only, with one line that names it and no text of the exception.
#include "common/thread_body.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "common/log.h"
#include "platform/threads.h"

namespace velutrin {
namespace {

TEST(ThreadBody, AnEscapingExceptionEndsOnlyItsThreadAndReachesTheOwner) {
  const auto spawner = platform::make_system_spawner();
  const std::function<void()> throwers[] = {
      [] { throw std::runtime_error("user text: secret-value"); },
      [] { throw 42; },
  };
  for (const auto& body : throwers) {
    const ScopedLogCapture log;
    std::atomic<int> failures{0};
    ThreadOptions options{"velutrin-test-worker", 0, [&failures] { ++failures; }};
    auto thread = spawner->spawn(options, body);
    ASSERT_TRUE(thread.has_value()) << thread.error();
    thread->join();
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_EQ(log.lines().front(), "[velutrin] thread velutrin-test-worker stopped by an unexpected failure");
  }
}

TEST(ThreadBody, ABodyThatReturnsIsNotAFailure) {
  const ScopedLogCapture log;
  int runs = 0;
  int failures = 0;
  run_thread_body("quiet", [&runs] { ++runs; }, [&failures] { ++failures; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(log.lines().empty());
  // A failing owner's handler does not escape either.
  run_thread_body("", [] { throw 1; }, [] { throw 2; });
  EXPECT_TRUE(log.contains("thread (unnamed) stopped by an unexpected failure"));
}

}  // namespace
}  // namespace velutrin
