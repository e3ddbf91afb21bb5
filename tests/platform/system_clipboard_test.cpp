// The session clipboard as the program opens it at start, one contract for
// both systems: X11 on a virtual display (where there are no window messages
// to ask another program for its selection) and the real user32 under Wine
// (where one object serves the clipboard and the window messages of the
// copy). Built into each system's clipboard tests.
#include "platform/system_clipboard.h"

#include <gtest/gtest.h>

namespace velutrin::platform {
namespace {

TEST(SystemClipboard, OpensAndRoundTripsTextAndRefusesMessagesToAMissingWindow) {
  auto opened = open_system_clipboard();
  ASSERT_TRUE(opened) << opened.error();
  auto& clipboard = (*opened)->clipboard();
  ASSERT_TRUE(clipboard.write_text(u"Привет, clipboard"));
  const auto text = clipboard.read_text();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->value_or(u""), u"Привет, clipboard");
  // No window has this handle: nobody is raised and nobody answers the copy.
  const Hwnd missing{0x7ffffff0};
  EXPECT_FALSE((*opened)->window_messages().bring_window_to_top(missing));
  EXPECT_FALSE((*opened)->window_messages().send_copy_message(missing, Millis(50)));
}

}  // namespace
}  // namespace velutrin::platform
