#include <gtest/gtest.h>

#include <atomic>

#include "platform/dib_codec.h"
#include "platform/png_codec.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::sim {
namespace {

namespace vk = platform::vk;
using platform::ClipboardSnapshot;
using platform::RgbaImage;

class SimClipboard : public ::testing::Test {
 protected:
  void copy_all_in(SimWindow&) {
    desktop.press(vk::lcontrol);
    desktop.tap(vk::key_a);
    desktop.tap('C');
    desktop.release(vk::lcontrol);
    desktop.settle();
  }

  VirtualTime time;
  SimDesktop desktop{time};
};

TEST_F(SimClipboard, AnApplicationsCopyIsSeenByTheListenerAndThePort) {
  std::atomic<int> updates{0};
  ASSERT_TRUE(desktop.set_change_listener([&] { ++updates; }));
  SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("hello"));
  const std::uint32_t before = desktop.sequence_number();
  copy_all_in(editor);
  EXPECT_EQ(desktop.sequence_number(), before + 1);
  EXPECT_EQ(desktop.clipboard_owner(), editor.process());
  EXPECT_EQ(updates.load(), 1);
  EXPECT_EQ(desktop.read_text().value(), u"hello");
  EXPECT_EQ(desktop.read_image().value().image, std::nullopt);

  // The program's own writes are changes too, and the applications paste them.
  ASSERT_TRUE(desktop.write_text(u"мир"));
  desktop.settle();
  EXPECT_EQ(updates.load(), 2);
  desktop.press(vk::lcontrol);
  desktop.tap('V');
  desktop.release(vk::lcontrol);
  EXPECT_EQ(editor.text(), "мир");
}

TEST_F(SimClipboard, ImagesTravelAsPngAndSnapshotsRestoreEveryFormat) {
  const RgbaImage image{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_TRUE(desktop.write_image(image));
  EXPECT_EQ(desktop.read_image().value().image, image);
  EXPECT_EQ(desktop.read_text().value(), std::nullopt);

  const ClipboardSnapshot rich{{{"#13", std::string("a\0", 2)}, {"Rich Text Format", "{\\rtf1 a}"}}};
  desktop.set_clipboard_formats(rich);
  const auto taken = desktop.snapshot();
  ASSERT_TRUE(taken);
  ASSERT_TRUE(desktop.write_text(u""));
  EXPECT_EQ(desktop.read_text().value(), u"");
  ASSERT_TRUE(desktop.restore(*taken));
  EXPECT_EQ(desktop.clipboard_formats(), rich);
}

// As on Windows: a bitmap is listed with the CF_DIBV5 made from it, read as
// an image, and kept once by a snapshot; the 8-bit texts made from the
// Unicode one are not kept either; a picture its owner draws cannot be kept
// at all; a text past the history's bound is refused to a read.
TEST_F(SimClipboard, MadeFormatsAreListedButKeptOnceAsOnWindows) {
  const RgbaImage image{2, 1, {1, 2, 3, 255, 5, 6, 7, 255}};
  const ClipboardSnapshot bitmap_and_text{
      {{"#8", platform::rgba_to_dibv5(image).value()}, {"#13", std::string("a\0", 2)}}};
  desktop.set_clipboard_formats(bitmap_and_text);
  std::vector<std::uint32_t> listed;
  for (const auto& entry : desktop.clipboard_listed_formats()) listed.push_back(entry);
  EXPECT_EQ(listed, (std::vector<std::uint32_t>{8, 13, 17, 2, 1, 7}));
  EXPECT_EQ(desktop.read_image().value().image, image);
  EXPECT_EQ(desktop.snapshot().value(), bitmap_and_text);

  desktop.set_clipboard_formats({{{"#128", ""}}});
  EXPECT_EQ(desktop.snapshot().error(), "The clipboard holds content that cannot be copied (format #128)");

  desktop.set_clipboard_text(std::u16string(platform::max_clipboard_transfer_bytes / 2, u'x'));
  EXPECT_EQ(desktop.read_text().error(), platform::clipboard_content_too_large);
  EXPECT_EQ(desktop.snapshot().value().formats.at(0).bytes.size(), platform::max_clipboard_transfer_bytes);
}

TEST_F(SimClipboard, ScriptedFailuresAndSecretMarks) {
  desktop.set_clipboard_text(u"kept");
  desktop.fail_clipboard_opens(1);
  EXPECT_FALSE(desktop.read_text());
  EXPECT_EQ(desktop.read_text().value(), u"kept");

  desktop.fail_clipboard_writes(1);
  EXPECT_FALSE(desktop.write_text(u"new"));
  EXPECT_TRUE(desktop.clipboard_formats().empty()) << "EmptyClipboard ran before the write failed";

  struct Case {
    ClipboardSnapshot content;
    bool secret;
  };
  const Case cases[] = {
      {{{{"#13", "x"}}}, false},
      {{{{"#13", "x"}, {"ExcludeClipboardContentFromMonitorProcessing", ""}}}, true},
      {{{{"#13", "x"}, {"CanIncludeInClipboardHistory", std::string(4, '\0')}}}, true},
      {{{{"#13", "x"}, {"CanIncludeInClipboardHistory", std::string("\1\0\0\0", 4)}}}, false},
  };
  for (const Case& item : cases) {
    desktop.set_clipboard_formats(item.content);
    EXPECT_EQ(desktop.marked_secret().value(), item.secret);
  }
}

TEST_F(SimClipboard, WmCopyCopiesAnEditorsSelectionButNotATerminals) {
  SimWindow& terminal = desktop.open_window({.title = "cmd", .kind = AppKind::terminal});
  ASSERT_TRUE(desktop.type("ls"));
  SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("text"));
  desktop.press(vk::lcontrol);
  desktop.tap(vk::key_a);
  desktop.release(vk::lcontrol);
  desktop.settle();
  desktop.set_clipboard_text(u"before");
  EXPECT_TRUE(desktop.send_copy_message(terminal.hwnd(), Millis(100)));
  EXPECT_EQ(desktop.clipboard_text(), u"before");
  EXPECT_TRUE(desktop.send_copy_message(editor.hwnd(), Millis(100)));
  EXPECT_EQ(desktop.clipboard_text(), u"text");
  EXPECT_EQ(terminal.interrupts(), 0);
}

}  // namespace
}  // namespace velutrin::sim
