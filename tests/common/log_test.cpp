#include "common/log.h"

#include <gtest/gtest.h>

namespace velutrin {
namespace {

TEST(LogLine, CaptureSeesPrefixedLinesAndEndsWithScope) {
  {
    const ScopedLogCapture capture;
    log_line("failed to prepare runtime layout: disk full");
    ASSERT_EQ(capture.lines().size(), 1U);
    EXPECT_EQ(capture.lines()[0], "[velutrin] failed to prepare runtime layout: disk full");
    {
      const ScopedLogCapture inner;
      log_line("inner");
      EXPECT_TRUE(inner.contains("inner"));
    }
    log_line("outer again");
    EXPECT_EQ(capture.lines().size(), 2U);
    EXPECT_FALSE(capture.contains("inner"));
  }
}

}  // namespace
}  // namespace velutrin
