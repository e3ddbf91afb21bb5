// The Win32 clipboard against the real user32 (run under Wine in CI).
#include "platform/windows/windows_clipboard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/png_codec.h"
#include "platform/process.h"
#include "own_top_level_window.h"

namespace velutrin::platform::windows {
namespace {

using namespace std::chrono_literals;

RgbaImage test_image() {
  RgbaImage image{3, 2, {}};
  for (std::uint8_t i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 10 + 5));
  return image;
}

template <class Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 500; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return predicate();
}

class WindowsClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = WindowsClipboard::create();
    ASSERT_TRUE(created) << created.error();
    clipboard = std::move(*created);
  }
  std::unique_ptr<WindowsClipboard> clipboard;
};

TEST_F(WindowsClipboardTest, TextAndImageAreWrittenAndReadBack) {
  ASSERT_TRUE(clipboard->write_text(u"Привет, clipboard"));
  EXPECT_EQ(clipboard->read_text().value(), u"Привет, clipboard");
  EXPECT_EQ(clipboard->read_image().value().image, std::nullopt);
  ASSERT_TRUE(clipboard->write_text(u""));
  EXPECT_EQ(clipboard->read_text().value(), u"") << "an empty text is a text";

  ASSERT_TRUE(clipboard->write_image(test_image()));
  EXPECT_EQ(clipboard->read_image().value().image, test_image());
  EXPECT_EQ(clipboard->read_text().value(), std::nullopt);
  EXPECT_FALSE(clipboard->marked_secret().value());
}

TEST_F(WindowsClipboardTest, ContentStaysWhenTheProgramLetsGoOfTheClipboard) {
  ASSERT_TRUE(clipboard->write_text(u"kept after quit"));
  EXPECT_TRUE(clipboard->keep_content_after_exit(Millis(2000)));
  clipboard.reset();
  auto next = WindowsClipboard::create();
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ((*next)->read_text().value(), u"kept after quit") << "the data was handed over when written";
}

TEST_F(WindowsClipboardTest, SnapshotGivesBackEveryFormat) {
  ASSERT_TRUE(clipboard->restore({{{"#13", std::string("a\0b\0\0\0", 6)}, {"Velutrin Test Format", "xyz"}}}));
  const auto taken = clipboard->snapshot();
  ASSERT_TRUE(taken) << taken.error();
  ASSERT_TRUE(clipboard->write_image(test_image()));
  ASSERT_TRUE(clipboard->restore(*taken));
  EXPECT_EQ(clipboard->read_text().value(), u"ab");
  const auto again = clipboard->snapshot();
  ASSERT_TRUE(again);
  bool custom = false;
  for (const auto& format : again->formats) custom = custom || (format.format == "Velutrin Test Format" && format.bytes == "xyz");
  EXPECT_TRUE(custom);

  ASSERT_TRUE(clipboard->restore({{{"#13", std::string("s\0\0\0", 4)},
                                   {"ExcludeClipboardContentFromMonitorProcessing", "1"}}}));
  EXPECT_TRUE(clipboard->marked_secret().value());
}

// A copy past the bound is refused before its bytes are copied, as the X11
// side refuses it: the history would drop it anyway, and copying hundreds of
// megabytes holds the clipboard for seconds. A text at the bound is read.
TEST_F(WindowsClipboardTest, ContentPastTheTransferBoundIsRefusedUnread) {
  const std::size_t bound_units = max_clipboard_transfer_bytes / 2;
  std::u16string text(bound_units - 1, u'x');  // with its terminator, exactly the bound
  ASSERT_TRUE(clipboard->write_text(text));
  const auto at_bound = clipboard->read_text();
  ASSERT_TRUE(at_bound) << at_bound.error();
  EXPECT_EQ(at_bound->value_or(u"").size(), text.size());

  text.append(16, u'y');
  ASSERT_TRUE(clipboard->write_text(text));
  text = {};
  const auto past_bound = clipboard->read_text();
  ASSERT_FALSE(past_bound) << "a text of " << past_bound->value_or(u"").size() << " units was read";
  EXPECT_EQ(past_bound.error(), "The clipboard content is too large");

  const auto snapshot = clipboard->snapshot();
  ASSERT_FALSE(snapshot) << "a snapshot of " << snapshot->formats.size() << " formats was taken";
  EXPECT_EQ(snapshot.error(), "The clipboard content is too large");

  // Formats each within the bound, together past it, are one content too big.
  const std::string half(max_clipboard_transfer_bytes / 2 + 8, 'z');
  ASSERT_TRUE(clipboard->restore({{{"Velutrin Test Format", half}, {"Velutrin Other Format", half}}}));
  const auto together = clipboard->snapshot();
  ASSERT_FALSE(together) << "a snapshot of " << together->formats.size() << " formats was taken";
  EXPECT_EQ(together.error(), "The clipboard content is too large");
}

TEST_F(WindowsClipboardTest, ItsWindowIsAnOrdinaryTopLevelWindowThatIsNeverShown) {
  // Message-only windows are not among the top-level windows.
  const HWND found = testing::find_own_top_level_window(L"VelutrinClipboardListener");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(IsWindowVisible(found));
}

// A PNG the decoder refuses (cut short here; one whose data unpacks past
// its size alike) is a refusal of that content, not a failure to read the
// clipboard: the capture pass does not read it again until it changes.
TEST_F(WindowsClipboardTest, AnImageThatCannotBeDecodedIsRefusedNotAnError) {
  std::string png = encode_png(test_image()).value();
  png.resize(png.size() - 12);
  ASSERT_TRUE(clipboard->restore(ClipboardSnapshot{{{"PNG", png}}}));
  const auto read = clipboard->read_image();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->image, std::nullopt);
  EXPECT_EQ(read->refused, "The data is not a PNG image");
}

TEST_F(WindowsClipboardTest, ListenerSeesAChangeMadeByAnotherProcess) {
  std::atomic<int> changes{0};
  ASSERT_TRUE(clipboard->set_change_listener([&] { ++changes; }));
  const std::uint32_t before = clipboard->sequence_number();
  const auto exe = current_executable_path();
  ASSERT_TRUE(exe);
  const std::string folder = exe->substr(0, exe->find_last_of("\\/") + 1);
  ASSERT_TRUE(start_process(folder + "clipboard_writer.exe", {"from another process"}, folder));
  ASSERT_TRUE(eventually([&] {
    const auto text = clipboard->read_text();
    return text && *text && **text == u"from another process";
  }));
  EXPECT_TRUE(eventually([&] { return changes.load() > 0; }));
  EXPECT_NE(clipboard->sequence_number(), before);

  ASSERT_TRUE(start_process(folder + "clipboard_writer.exe", {"--image"}, folder));
  ASSERT_TRUE(eventually([&] {
    const auto image = clipboard->read_image();
    return image && image->image && image->image->width == 3;
  }));
  EXPECT_EQ(clipboard->read_image().value().image->pixels, std::vector<std::uint8_t>(24, 200));
}

}  // namespace
}  // namespace velutrin::platform::windows
