// A launch that gives up: the user who started it from the desktop sees a
// box that says why nothing came up, in the language of their settings.
#include "main/launch_refusal.h"

#include <gtest/gtest.h>

#include <string>

#include "localization/messages.h"
#include "platform/single_instance.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::app {
namespace {

TEST(LaunchRefusal, AVelutrinStillClosingIsToldAsBusyInTheUsersLanguage) {
  const std::string busy = std::string(platform::instance_busy_text) + ": the running instance did not take the message";
  for (const std::string_view language : {"en", "es", "de", "ru"}) {
    SCOPED_TRACE(language);
    testing::FakeHost host;
    tell_launch_refused(&host, "Velutrin", language, busy);
    const auto boxes = host.message_boxes();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].title, "Velutrin");
    EXPECT_EQ(boxes[0].text, localization::format_launch_refused_message(language, true, ""));
    EXPECT_EQ(boxes[0].kind, platform::MessageBoxKind::warning);
  }
  testing::FakeHost host;
  tell_launch_refused(&host, "Velutrin", "ru", busy);
  ASSERT_EQ(host.message_boxes().size(), 1U);
  EXPECT_TRUE(host.message_boxes()[0].text.starts_with("Velutrin не запустился")) << host.message_boxes()[0].text;
}

TEST(LaunchRefusal, AnyOtherFailureIsShownWithItsReason) {
  testing::FakeHost host;
  tell_launch_refused(&host, "Velutrin", "en", "single-instance folder /tmp/x is not private to this user");
  const auto boxes = host.message_boxes();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].text, "Velutrin could not start.\n\nsingle-instance folder /tmp/x is not private to this user");
  EXPECT_EQ(boxes[0].kind, platform::MessageBoxKind::error);
}

// Without a window system there is nobody to show a box to; the log line
// is all there is, and nothing fails.
TEST(LaunchRefusal, WithoutAWindowSystemOnlyTheLogLineIsWritten) {
  ::testing::internal::CaptureStderr();
  tell_launch_refused(nullptr, "Velutrin", "en", "cannot open the display");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "failed to build the application: cannot open the display\n");
}

}  // namespace
}  // namespace velutrin::app
