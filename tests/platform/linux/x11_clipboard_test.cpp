// The X11 clipboard against a real X server (Xvfb) and a second client that
// is not ours: Debian's xclip.
#include "platform/linux/x11_clipboard.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None, Status and Bool as macros.
#include <X11/Xlib.h>
#undef Status

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/utf.h"
#include "command_output.h"
#include "platform/png_codec.h"

namespace velutrin::platform::linux_x11 {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string run(const std::string& command) { return test_support::command_output(command); }

// xclip -i stays behind as the selection's owner: its output goes nowhere,
// so nothing waits for it to end.
void copy_with_xclip(const std::string& arguments) {
  ASSERT_EQ(std::system(("xclip -selection clipboard " + arguments + " >/dev/null 2>&1").c_str()), 0);
}

template <class Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 300; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return predicate();
}

RgbaImage test_image() {
  RgbaImage image{4, 3, {}};
  for (std::uint8_t i = 0; i < 48; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 5));
  return image;
}

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = X11Clipboard::create();
    ASSERT_TRUE(created) << created.error();
    clipboard = std::move(*created);
    folder = fs::temp_directory_path() / ("velutrin-x11-clipboard-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string file_with(const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::optional<std::u16string> text_now() {
    const auto text = clipboard->read_text();
    return text ? *text : std::nullopt;
  }

  std::unique_ptr<X11Clipboard> clipboard;
  fs::path folder;
};

TEST_F(X11ClipboardTest, ReadsTextAndImagesAnotherClientCopied) {
  std::atomic<int> changes{0};
  ASSERT_TRUE(clipboard->set_change_listener([&] { ++changes; }));
  const std::uint32_t before = clipboard->sequence_number();
  const std::string text = "Привет, X11 — \t tab and\nline";
  copy_with_xclip("-i " + file_with("text.txt", text));
  ASSERT_TRUE(eventually([&] { return text_now() == utf8_to_utf16(text); }));
  EXPECT_TRUE(eventually([&] { return changes.load() > 0; }));
  EXPECT_NE(clipboard->sequence_number(), before);
  EXPECT_EQ(clipboard->read_image().value(), std::nullopt);
  EXPECT_FALSE(clipboard->marked_secret().value());

  const std::string png = encode_png(test_image()).value();
  copy_with_xclip("-t image/png -i " + file_with("image.png", png));
  ASSERT_TRUE(eventually([&] {
    const auto image = clipboard->read_image();
    return image && *image && **image == test_image();
  }));
  EXPECT_EQ(clipboard->read_text().value(), std::nullopt);

  copy_with_xclip("-t x-kde-passwordManagerHint -i " + file_with("hint", "secret"));
  EXPECT_TRUE(eventually([&] { return clipboard->marked_secret().value_or(false); }));
}

TEST_F(X11ClipboardTest, AnotherClientPastesWhatTheProgramWrote) {
  ASSERT_TRUE(clipboard->write_text(u"написано программой"));
  EXPECT_EQ(run("xclip -selection clipboard -o"), "написано программой");
  EXPECT_EQ(run("xclip -selection clipboard -t STRING -o"), "???????? ??????????");
  EXPECT_NE(run("xclip -selection clipboard -t TARGETS -o").find("UTF8_STRING"), std::string::npos);
  EXPECT_EQ(text_now(), u"написано программой") << "answered from the program's own copy";
  EXPECT_GE(clipboard->served_requests(), 2U);

  ASSERT_TRUE(clipboard->write_image(test_image()));
  const std::string png = run("xclip -selection clipboard -t image/png -o");
  EXPECT_EQ(decode_png(png).value(), test_image());

  ASSERT_TRUE(clipboard->write_text(u""));
  EXPECT_EQ(clipboard->read_text().value(), u"") << "an empty text is a text";
}

TEST_F(X11ClipboardTest, LargeTextsTravelInIncrementsBothWays) {
  std::string big;
  for (int i = 0; big.size() < 5'000'000; ++i) big += "line " + std::to_string(i) + " текст\n";
  ASSERT_TRUE(clipboard->write_text(utf8_to_utf16(big)));
  EXPECT_EQ(run("xclip -selection clipboard -o"), big);

  auto small_steps = X11Clipboard::create({}, {.incremental_above = 64U << 10U});
  ASSERT_TRUE(small_steps);
  ASSERT_TRUE((*small_steps)->write_text(utf8_to_utf16(big + "!")));
  EXPECT_EQ(clipboard->read_text().value(), utf8_to_utf16(big + "!"));
}

TEST_F(X11ClipboardTest, SnapshotGivesBackEveryTargetAndEmptySnapshotEmpties) {
  copy_with_xclip("-t text/html -i " + file_with("page.html", "<b>bold</b>"));
  ASSERT_TRUE(eventually([&] {
    const auto taken = clipboard->snapshot();
    return taken && !taken->empty();
  }));
  const auto taken = clipboard->snapshot();
  ASSERT_TRUE(taken);
  ASSERT_TRUE(clipboard->write_text(u"temporary"));
  ASSERT_TRUE(clipboard->restore(*taken));
  EXPECT_EQ(run("xclip -selection clipboard -t text/html -o"), "<b>bold</b>");

  ASSERT_TRUE(clipboard->restore({}));
  EXPECT_EQ(clipboard->read_text().value(), std::nullopt);
}

TEST_F(X11ClipboardTest, AnOwnerThatNeverAnswersFailsTheReadInTime) {
  Display* silent = XOpenDisplay(nullptr);
  ASSERT_NE(silent, nullptr);
  const Window window = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), window, CurrentTime);
  XSync(silent, False);
  const auto started = std::chrono::steady_clock::now();
  const auto text = clipboard->read_text();
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "The program that owns the clipboard did not answer");
  EXPECT_LT(took, 3s);
  XCloseDisplay(silent);
}

}  // namespace
}  // namespace velutrin::platform::linux_x11
