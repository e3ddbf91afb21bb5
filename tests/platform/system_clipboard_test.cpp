// The session clipboard as the program opens it at start, on a virtual
// display: X11 serves the clipboard, and there are no window messages to
// ask another program for its selection.
#include "platform/system_clipboard.h"

#include <gtest/gtest.h>

namespace velutrin::platform {
namespace {

TEST(SystemClipboard, OpensOnTheDisplayAndRoundTripsTextWithoutWindowMessages) {
  auto opened = open_system_clipboard();
  ASSERT_TRUE(opened) << opened.error();
  auto& clipboard = (*opened)->clipboard();
  ASSERT_TRUE(clipboard.write_text(u"Привет, clipboard"));
  const auto text = clipboard.read_text();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->value_or(u""), u"Привет, clipboard");
  EXPECT_FALSE((*opened)->window_messages().bring_window_to_top(Hwnd{1}));
  EXPECT_FALSE((*opened)->window_messages().send_copy_message(Hwnd{1}, Millis(50)));
}

}  // namespace
}  // namespace velutrin::platform
