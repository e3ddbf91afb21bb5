// The session clipboard as the program opens it at start, against the real
// user32 (run under Wine in CI): one object serves the clipboard and the
// window messages of the copy.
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
  // No window has this handle: nobody answers WM_COPY.
  EXPECT_FALSE((*opened)->window_messages().send_copy_message(Hwnd{0x7ffffff0}, Millis(50)));
}

}  // namespace
}  // namespace velutrin::platform
