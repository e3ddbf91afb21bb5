// The Win32 clipboard against the real user32 (run under Wine in CI).
#include "platform/windows/windows_clipboard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/png_codec.h"
#include "platform/process.h"
#include "own_top_level_window.h"
#include "eventually/eventually.h"
#include "user_clipboards/user_clipboards.h"

namespace velutrin::platform::windows {
namespace {

using namespace std::chrono_literals;

RgbaImage test_image() {
  RgbaImage image{3, 2, {}};
  for (std::uint8_t i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 10 + 5));
  return image;
}

using test_support::eventually;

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

// Another window holds the clipboard open (as a program does while it puts
// its copy there): a read fails and says so, rather than telling "no text",
// which a caller would take for a clipboard the user emptied or changed.
TEST_F(WindowsClipboardTest, AClipboardAnotherWindowHoldsIsAFailedReadNotNoText) {
  ASSERT_TRUE(clipboard->write_text(u"user's clip"));
  enum class Hold { starting, holding, refused, done };
  std::atomic<Hold> hold{Hold::starting};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window != nullptr && OpenClipboard(window) != FALSE) {
      hold = Hold::holding;
      while (!release) std::this_thread::sleep_for(5ms);
      CloseClipboard();
    } else {
      hold = Hold::refused;
    }
    if (window != nullptr) DestroyWindow(window);
    if (hold == Hold::holding) hold = Hold::done;
  });
  ASSERT_TRUE(eventually([&] { return hold != Hold::starting; }));
  ASSERT_EQ(hold.load(), Hold::holding) << "the other window could not open the clipboard";
  const auto text = clipboard->read_text();
  EXPECT_FALSE(text) << "read " << (text && *text ? "a text" : "no text") << " while another window held it";
  EXPECT_FALSE(clipboard->snapshot());
  release = true;
  holder.join();
  EXPECT_EQ(clipboard->read_text().value(), u"user's clip");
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

// A text past the bound is refused to the history before its bytes are
// copied: the history would drop it anyway, and copying hundreds of
// megabytes at every pass holds the clipboard for seconds. A text at the
// bound is read. A snapshot, which gives the user's clipboard back after the
// program's own copies and pastes, takes the same content whole.
TEST_F(WindowsClipboardTest, ATextPastTheBoundIsRefusedToTheHistoryAndKeptWholeBySnapshots) {
  const std::size_t bound_units = max_clipboard_transfer_bytes / 2;
  std::u16string text(bound_units - 1, u'x');  // with its terminator, exactly the bound
  ASSERT_TRUE(clipboard->write_text(text));
  const auto at_bound = clipboard->read_text();
  ASSERT_TRUE(at_bound) << at_bound.error();
  EXPECT_EQ(at_bound->value_or(u"").size(), text.size());

  text.append(16, u'y');
  ASSERT_TRUE(clipboard->write_text(text));
  const auto past_bound = clipboard->read_text();
  ASSERT_FALSE(past_bound) << "a text of " << past_bound->value_or(u"").size() << " units was read";
  EXPECT_EQ(past_bound.error(), clipboard_content_too_large);

  const auto snapshot = clipboard->snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error();
  ASSERT_FALSE(snapshot->empty());
  EXPECT_EQ(snapshot->formats[0].format, "#13");
  EXPECT_EQ(snapshot->formats[0].bytes.size(), (text.size() + 1) * 2);
  for (const auto& format : snapshot->formats) {
    EXPECT_TRUE(format.format != "#1" && format.format != "#7") << "the 8-bit texts are the system's: " << format.format;
  }
  text = {};

  // Formats each within the bound, together past it, are kept together.
  const std::string half(max_clipboard_transfer_bytes / 2 + 8, 'z');
  const ClipboardSnapshot two_halves{{{"Velutrin Test Format", half}, {"Velutrin Other Format", half}}};
  ASSERT_TRUE(clipboard->restore(two_halves));
  const auto together = clipboard->snapshot();
  ASSERT_TRUE(together) << together.error();
  EXPECT_TRUE(*together == two_halves) << "formats: " << together->formats.size();
}

std::string dib_on_clipboard(HWND owner, UINT format) {
  std::string bytes;
  if (!OpenClipboard(owner)) return bytes;
  if (HANDLE handle = GetClipboardData(format)) {
    if (const void* data = GlobalLock(handle)) {
      bytes.assign(static_cast<const char*>(data), GlobalSize(handle));
      GlobalUnlock(handle);
    }
  }
  CloseClipboard();
  return bytes;
}

// A photo of 12 and one of 24 megapixels, as a bitmap alone and beside a
// text (a file manager's copy), come back whole: Windows lists CF_DIBV5
// (and CF_BITMAP) beside CF_DIB, made from it, and the snapshot keeps the
// bitmap once, so the photo is neither refused nor taken twice. A small
// picture comes back the same way.
TEST_F(WindowsClipboardTest, APhotoIsKeptOnceAndComesBackWhole) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool with_text;
  };
  for (const Case c : {Case{"a small picture", 3, 2, false}, Case{"12 megapixels", 4000, 3000, false},
                       Case{"24 megapixels beside a text", 6000, 4000, true}}) {
    ClipboardSnapshot photo{{{"#8", test_support::photo_dib(c.width, c.height)}}};
    if (c.with_text) photo.formats.push_back({"#13", std::string("p\0.\0j\0p\0g\0\0\0", 12)});
    ASSERT_TRUE(clipboard->restore(photo)) << c.name;
    const HWND owner = testing::find_own_top_level_window(L"VelutrinClipboardListener");
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_DIBV5)) << c.name << ": Windows makes CF_DIBV5 from CF_DIB";

    const auto taken = clipboard->snapshot();
    ASSERT_TRUE(taken) << c.name << ": " << taken.error();
    std::vector<std::string> formats;
    for (const auto& format : taken->formats) formats.push_back(format.format);
    EXPECT_EQ(std::count(formats.begin(), formats.end(), "#8"), 1) << c.name;
    EXPECT_EQ(std::count(formats.begin(), formats.end(), "#17"), 0) << c.name << ": the made format is not kept";

    ASSERT_TRUE(clipboard->write_text(u"the program's own copy"));
    ASSERT_TRUE(clipboard->restore(*taken)) << c.name;
    EXPECT_EQ(dib_on_clipboard(owner, CF_DIB), photo.formats[0].bytes) << c.name << ": the photo came back whole";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIBV5)) << c.name;
    EXPECT_EQ(clipboard->read_text().value().has_value(), c.with_text) << c.name;
    const auto image = clipboard->read_image();
    ASSERT_TRUE(image && image->image) << c.name;
    EXPECT_EQ(image->image->width, c.width) << c.name;
  }
}

// A picture drawn by its owner (CF_OWNERDISPLAY) cannot be copied: the
// snapshot says so rather than leave it out, so the program does not empty
// a clipboard it could not give back. An enhanced metafile, a handle too,
// is kept as its records.
TEST_F(WindowsClipboardTest, ContentThatCannotBeCopiedFailsTheSnapshotAndMetafilesAreKept) {
  const HWND owner = testing::find_own_top_level_window(L"VelutrinClipboardListener");
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_OWNERDISPLAY, nullptr);
  CloseClipboard();
  const auto drawn = clipboard->snapshot();
  ASSERT_FALSE(drawn) << "a snapshot of " << drawn->formats.size() << " formats was taken";
  EXPECT_EQ(drawn.error(), "The clipboard holds content that cannot be copied (format #128)");

  HDC recording = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(recording, nullptr);
  Rectangle(recording, 1, 2, 30, 40);
  HENHMETAFILE metafile = CloseEnhMetaFile(recording);
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  std::string records(size, '\0');
  GetEnhMetaFileBits(metafile, size, reinterpret_cast<BYTE*>(records.data()));
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  ASSERT_NE(SetClipboardData(CF_ENHMETAFILE, metafile), nullptr);
  CloseClipboard();
  const auto taken = clipboard->snapshot();
  ASSERT_TRUE(taken) << taken.error();
  ASSERT_TRUE(clipboard->write_text(u"the program's own copy"));
  ASSERT_TRUE(clipboard->restore(*taken));
  ASSERT_TRUE(OpenClipboard(owner));
  const auto back = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
  std::string records_back(back ? GetEnhMetaFileBits(back, 0, nullptr) : 0, '\0');
  if (back) GetEnhMetaFileBits(back, static_cast<UINT>(records_back.size()), reinterpret_cast<BYTE*>(records_back.data()));
  CloseClipboard();
  EXPECT_EQ(records_back, records);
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
