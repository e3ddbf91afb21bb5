// Frames wait for the page to listen and then go out after the hello in the
// order sent; a new page load never receives what was meant for the old one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/page_outbox.h"

namespace velutrin::platform {
namespace {

TEST(PageOutbox, FramesWaitForTheLoadedPageAndFollowTheHelloInOrder) {
  PageOutbox outbox;
  const auto load = outbox.begin_load();
  EXPECT_FALSE(outbox.to_current("event-1"));
  EXPECT_FALSE(outbox.to_load(load, "reply-1"));
  EXPECT_FALSE(outbox.to_current("event-2"));
  const std::vector<std::string> sent = outbox.open(load, "settings");
  ASSERT_EQ(sent.size(), 4U);
  EXPECT_EQ(sent[0], R"({"kind":"hello","label":"settings"})");
  EXPECT_EQ(sent[1], "event-1");
  EXPECT_EQ(sent[2], "reply-1");
  EXPECT_EQ(sent[3], "event-2");
  EXPECT_EQ(outbox.to_current("event-3"), "event-3") << "an open page gets frames at once";
  EXPECT_EQ(outbox.to_load(load, "reply-2"), "reply-2");
  EXPECT_TRUE(outbox.open(load, "settings").empty()) << "one hello per load";
}

TEST(PageOutbox, ANewLoadDropsWhatTheOldPageDidNotGetAndItsLateReplies) {
  PageOutbox outbox;
  const auto first = outbox.begin_load();
  EXPECT_FALSE(outbox.to_current("for the first page"));
  const auto second = outbox.begin_load();
  EXPECT_NE(first, second);
  EXPECT_TRUE(outbox.open(first, "main").empty()) << "the first load's completion comes too late";
  EXPECT_FALSE(outbox.to_load(first, "late reply"));
  const auto sent = outbox.open(second, "main");
  ASSERT_EQ(sent.size(), 1U) << "only the hello: nothing of the first page is kept";
  EXPECT_FALSE(outbox.to_load(first, "later reply")) << "a reply to the first page never reaches the second";
  EXPECT_EQ(outbox.to_load(second, "reply"), "reply");
}

}  // namespace
}  // namespace velutrin::platform
