// The X11 clipboard against a real X server (Xvfb) and a second client that
// is not ours: Debian's xclip.
#include "platform/linux/x11_clipboard.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None, Status and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "command_output.h"
#include "gtk_image_owner_process.h"
#include "x11_user_clipboards.h"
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
  EXPECT_EQ(clipboard->read_image().value().image, std::nullopt);
  EXPECT_FALSE(clipboard->marked_secret().value());

  const std::string png = encode_png(test_image()).value();
  copy_with_xclip("-t image/png -i " + file_with("image.png", png));
  ASSERT_TRUE(eventually([&] {
    const auto image = clipboard->read_image();
    return image && image->image == test_image();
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

// A picture another client holds comes back whole after the program's own
// copy, whatever its size: a small one, and the PNG of a 12 and of a 24
// megapixel photo (here a stand-in of the size such a file has, as the
// snapshot copies bytes and decodes nothing). The history's bound refuses
// the large one to a read for the history alone, every time the same way.
TEST_F(X11ClipboardTest, APictureAnotherClientHoldsComesBackWholeWhateverItsSize) {
  struct Case {
    const char* name;
    std::string png;
  };
  auto stand_in = [](std::size_t bytes) {
    std::string png = encode_png(test_image()).value();
    for (std::size_t i = png.size(); i < bytes; ++i) png.push_back(static_cast<char>(i * 131 % 251));
    return png;
  };
  const std::vector<Case> cases = {{"a small picture", encode_png(test_image()).value()},
                                   {"a 12 megapixel photo", stand_in(36U << 20U)},
                                   {"a 24 megapixel photo", stand_in(72U << 20U)}};
  for (const auto& c : cases) {
    const std::uint32_t before = clipboard->sequence_number();
    copy_with_xclip("-t image/png -i " + file_with("photo.png", c.png));
    ASSERT_TRUE(eventually([&] { return clipboard->sequence_number() != before; })) << c.name;
    const auto taken = clipboard->snapshot();
    ASSERT_TRUE(taken) << c.name << ": " << taken.error();
    ASSERT_FALSE(taken->empty()) << c.name << ": nothing of the picture was kept";
    ASSERT_TRUE(clipboard->write_text(u"the program's own copy")) << c.name;
    ASSERT_TRUE(clipboard->restore(*taken)) << c.name;
    const std::string back = run("xclip -selection clipboard -t image/png -o");
    EXPECT_TRUE(back == c.png) << c.name << ": " << back.size() << " bytes back of " << c.png.size();
    const auto for_history = clipboard->read_image();
    if (c.png.size() > max_clipboard_transfer_bytes) {
      ASSERT_FALSE(for_history) << c.name;
      EXPECT_EQ(for_history.error(), clipboard_content_too_large) << c.name;
    } else {
      EXPECT_TRUE(for_history) << c.name;
    }
  }
}

// A toolkit offers a copied picture in every format it writes, each made
// from the same picture: the snapshot keeps the PNG, and every other target.
TEST_F(X11ClipboardTest, APictureOfferedInManyFormatsIsKeptOnceAsPng) {
  auto owner = X11Clipboard::create();
  ASSERT_TRUE(owner) << owner.error();
  const std::string png = encode_png(test_image()).value();
  ASSERT_TRUE((*owner)->restore({{{"image/png", png}, {"image/bmp", "BM..."}, {"image/jpeg", "\xff\xd8..."},
                                  {"text/uri-list", "file:///tmp/photo.png"}}}));
  const auto taken = clipboard->snapshot();
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(*taken, (ClipboardSnapshot{{{"image/png", png}, {"text/uri-list", "file:///tmp/photo.png"}}}));
}

// What users copy, each held by a program of its own, comes back whole after
// the program's own copy, every format of it: the ordinary cases, a 12 and a
// 24 megapixel photo a GTK program holds, which GTK encodes as PNG only when
// asked, taking a second or more for each, a drawing, whose own format and
// SVG hold what its PNG does not (the raster copies a toolkit makes of the
// same picture are left out), and an animation beside its first frame.
TEST_F(X11ClipboardTest, WhatAnotherProgramHoldsComesBackWholeAfterTheProgramsOwnCopy) {
  const std::string small_png = encode_png(test_image()).value();
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='4' height='3'/></svg>";
  struct Case {
    test_support::X11UserClipboard user;
    ClipboardSnapshot kept;  // what the snapshot must hold, unless a photo
  };
  std::vector<Case> cases;
  for (auto& user : test_support::x11_user_clipboards()) cases.push_back({user, user.offered});
  cases.insert(cases.begin() + 1, {{"a drawing",
                    {{{"image/x-inkscape-svg", svg}, {"image/svg+xml", svg}, {"image/png", small_png},
                      {"image/bmp", "BM.."}, {"image/x-MS-bmp", "BM.."}, {"image/jpeg", "\xff\xd8.."},
                      {"application/ico", "ico"}, {"text/ico", "ico"}, {"UTF8_STRING", "rect"}}}},
                   {{{"image/x-inkscape-svg", svg}, {"image/svg+xml", svg}, {"image/png", small_png},
                     {"UTF8_STRING", "rect"}}}});
  // A browser's copy of an animation: the GIF is the animation, the PNG one frame.
  const ClipboardSnapshot animation{{{"image/gif", "GIF89a.."}, {"image/png", small_png}}};
  cases.insert(cases.begin() + 2, {{"an animation", animation}, animation});
  auto reader = X11Clipboard::create();
  ASSERT_TRUE(reader) << reader.error();
  for (const auto& [user, kept] : cases) {
    const std::uint32_t before = clipboard->sequence_number();
    auto held = test_support::HeldClipboard::put(user);
    ASSERT_TRUE(held) << user.name << ": " << held.error();
    ASSERT_TRUE(eventually([&] { return clipboard->sequence_number() != before; })) << user.name;

    const auto taken = clipboard->snapshot();
    ASSERT_TRUE(taken) << user.name << ": " << taken.error();
    if (const auto* gtk = held->gtk()) {
      ASSERT_EQ(taken->formats.size(), 1U) << user.name;
      EXPECT_EQ(taken->formats[0].format, "image/png") << user.name;
      EXPECT_TRUE(decode_png(taken->formats[0].bytes).value() == gtk->picture()) << user.name;
      EXPECT_EQ(gtk->requests_for("image/png"), 1) << user.name << ": the owner was made to encode it again";
      for (const char* raster : {"image/bmp", "image/jpeg", "image/tiff", "application/ico", "text/ico"}) {
        EXPECT_EQ(gtk->requests_for(raster), 0) << user.name << ": " << raster << " of the same picture was asked for";
      }
    } else {
      EXPECT_TRUE(*taken == kept) << user.name << ": kept " << test_support::format_names(*taken);
    }
    ASSERT_TRUE(clipboard->write_text(u"the program's own copy")) << user.name;
    ASSERT_TRUE(clipboard->restore(*taken)) << user.name;
    const auto back = (*reader)->snapshot();
    ASSERT_TRUE(back) << user.name << ": " << back.error();
    EXPECT_TRUE(*back == *taken) << user.name << ": came back " << test_support::format_names(*back);
    if (held->gtk()) {
      EXPECT_TRUE(run("xclip -selection clipboard -t image/png -o") == taken->formats[0].bytes) << user.name;
    }
  }
}

// The history reads a photo a GTK program holds as it is made: the read
// waits for the PNG the owner encodes on request, once.
TEST_F(X11ClipboardTest, TheHistorysReadOfAPhotoAGtkProgramHoldsWaitsForItsPng) {
  auto gtk = test_support::GtkImageOwner::start(4000, 3000);
  ASSERT_TRUE(gtk) << "the GTK owner did not start";
  const auto read = clipboard->read_image();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->refused, "");
  EXPECT_TRUE(read->image == gtk->picture());
  EXPECT_EQ(gtk->requests_for("image/png"), 1);
}

// An owner that lists content and then does not send it within the whole
// transfer's time: the read fails with the error that tells a caller not to
// ask again, and a later answer to the abandoned request is not taken for
// the answer to a new one.
TEST_F(X11ClipboardTest, ContentNotSentInTheTransfersTimeFailsWithItsOwnReason) {
  auto impatient = X11Clipboard::create({}, {.conversion_timeout = Millis(5000), .transfer_timeout = Millis(300)});
  ASSERT_TRUE(impatient) << impatient.error();
  auto gtk = test_support::GtkImageOwner::start(4000, 3000);
  ASSERT_TRUE(gtk) << "the GTK owner did not start";
  const auto read = (*impatient)->read_image();
  ASSERT_FALSE(read) << "read within 300 ms";
  EXPECT_EQ(read.error(), clipboard_content_not_sent);
  // The owner is still encoding for the first request when the text is
  // asked for, and answers that request on the way.
  const auto text = (*impatient)->read_text();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, std::nullopt);
  const auto patient = clipboard->read_image();
  ASSERT_TRUE(patient) << patient.error();
  EXPECT_TRUE(patient->image == gtk->picture());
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

TEST_F(X11ClipboardTest, APlainPropertyOverTheCapIsRefusedUnread) {
  auto writer = X11Clipboard::create({}, {.incremental_above = 8U << 20U});
  ASSERT_TRUE(writer) << writer.error();
  auto capped = X11Clipboard::create({}, {.max_transfer_bytes = 1U << 20U});
  ASSERT_TRUE(capped) << capped.error();
  // 1.5 MiB of text, sent as one property.
  ASSERT_TRUE((*writer)->write_text(std::u16string(3U << 19U, u'x')));
  const auto text = (*capped)->read_text();
  ASSERT_FALSE(text) << "read " << (text && *text ? (*text)->size() : 0) << " units past a 1 MiB cap";
  EXPECT_EQ(text.error(), clipboard_content_too_large);
  // Under the cap the same owner is read whole.
  ASSERT_TRUE((*writer)->write_text(u"small"));
  EXPECT_EQ((*capped)->read_text().value(), u"small");
}

// An owner that sends UTF8_STRING in increments, one small piece each time a
// piece was taken, each just inside the reader's step time-out, `pieces`
// times before its end.
class SlowIncrementalOwner {
 public:
  SlowIncrementalOwner(int pieces, std::chrono::milliseconds pause) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this, pieces, pause] { serve(pieces, pause); });
  }
  ~SlowIncrementalOwner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  [[nodiscard]] bool ready() const { return display_ != nullptr; }

 private:
  void serve(int pieces, std::chrono::milliseconds pause) {
    const Atom incr = XInternAtom(display_, "INCR", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Window requestor = None;
    Atom property = None;
    int sent = 0;
    while (!stop_) {
      if (XPending(display_) == 0) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionRequest && requestor == None) {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        requestor = request.requestor;
        property = request.property;
        XSelectInput(display_, requestor, PropertyChangeMask);
        const long size = 1 << 20;
        XChangeProperty(display_, requestor, property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = property;
        notify.xselection.time = request.time;
        XSendEvent(display_, requestor, False, 0, &notify);
        XFlush(display_);
      } else if (event.type == PropertyNotify && event.xproperty.window == requestor &&
                 event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
        std::this_thread::sleep_for(pause);
        const std::string piece = sent < pieces ? "piece " : "";
        ++sent;
        XChangeProperty(display_, requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
        XFlush(display_);
        if (piece.empty()) requestor = None;
      }
    }
  }

  Display* display_{nullptr};
  Window window_{None};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(X11ClipboardTest, AnOwnerThatSendsForEverInIncrementsIsCutOffAsAWhole) {
  // Each piece comes 200 ms after the last was taken, inside the 400 ms a
  // step may take; 40 of them would take 8 s.
  auto reader = X11Clipboard::create({}, {.conversion_timeout = Millis(400), .transfer_timeout = Millis(1500)});
  ASSERT_TRUE(reader) << reader.error();
  SlowIncrementalOwner owner(40, 200ms);
  ASSERT_TRUE(owner.ready());
  const auto started = std::chrono::steady_clock::now();
  const auto text = (*reader)->read_text();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(text) << "read " << (text && *text ? (*text)->size() : 0) << " units";
  EXPECT_LT(took, 3s);
}

// The quit cancels the reads: one held by an owner that keeps sending in
// increments ends at once, not at the transfer limit, and later ones do not
// start; the program's own writes still work.
TEST_F(X11ClipboardTest, ACancelEndsAReadHeldByASlowOwner) {
  auto reader = X11Clipboard::create({}, {.conversion_timeout = Millis(400), .transfer_timeout = Millis(10000)});
  ASSERT_TRUE(reader) << reader.error();
  SlowIncrementalOwner owner(40, 200ms);
  ASSERT_TRUE(owner.ready());
  Result<std::optional<std::u16string>> text = fail(std::string("not read"));
  std::chrono::steady_clock::time_point read_ended;
  std::thread reading([&] {
    text = (*reader)->read_text();
    read_ended = std::chrono::steady_clock::now();
  });
  std::this_thread::sleep_for(500ms);
  const auto cancelled_at = std::chrono::steady_clock::now();
  (*reader)->cancel_reads();
  reading.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(read_ended - cancelled_at);
  EXPECT_FALSE(text);
  EXPECT_LT(took, 300ms) << "the read went on " << took.count() << " ms after the cancel";
  EXPECT_FALSE((*reader)->read_text());
  EXPECT_TRUE((*reader)->write_text(u"still written"));
}

}  // namespace
}  // namespace velutrin::platform::linux_x11
