// The paste-back and the text paste on X11, end to end on a virtual display:
// the history puts an entry on the clipboard (the X11 selection service),
// XTest types Ctrl+V into the window that was in front, and that window, a
// client of its own, fetches the text from the clipboard as an editor does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "clipboard_manager/capture_worker.h"
#include "clipboard_manager/content_id.h"
#include "clipboard_manager/history_paste_back.h"
#include "clipboard_manager/text_paste.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/utf.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_paste_input.h"
#include "temp_folder/temp_folder.h"
#include "x11_user_clipboards.h"
// After the program's headers: Xlib defines Status, None and Bool as macros.
#include "x11_text_window.h"

namespace velutrin::clipboard_manager {
namespace {

using test_support::HeldClipboard;
using test_support::X11TextWindow;
using test_support::x11_user_clipboards;

// The text a history or a paste reads from what the user holds, if any.
std::optional<std::string> offered_text(const test_support::X11UserClipboard& user) {
  for (const auto& format : user.offered.formats) {
    if (format.format == "UTF8_STRING") return format.bytes;
  }
  return std::nullopt;
}

// Waits (up to `seconds`) for `done`, as the program runs on its own threads.
template <class Done>
bool within(double seconds, Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class X11Paste : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created_clipboard = platform::linux_x11::X11Clipboard::create();
    ASSERT_TRUE(created_clipboard) << created_clipboard.error();
    clipboard = std::move(*created_clipboard);
    auto created_input = platform::linux_x11::X11PasteInput::create();
    ASSERT_TRUE(created_input) << created_input.error();
    input = std::move(*created_input);
    ASSERT_TRUE(store.prepare_folders());
    store.load();
  }
  platform::WindowSystem& windows() { return input->ports().windows; }
  // The dictated paste as the program composes it on X11: the restore waits
  // for the target's request.
  TextPaste dictation(input::KeyInjector& injector) {
    auto ports = input->ports();
    return TextPaste{gate,  *clipboard, ports.windows, injector, store, ports.clock, ports.sleeper,
                     {.restore_after = Millis(2000), .wait_until_served = true}};
  }

  // The store's stamps only; the paste runs on the ports' own time.
  SystemClock clock;
  test_support::TempFolder folder;
  ClipboardHistoryStore store{{folder.path(), clock, {}, {}}};
  ClipboardGate gate{clock};
  std::unique_ptr<platform::linux_x11::X11Clipboard> clipboard;
  std::unique_ptr<platform::linux_x11::X11PasteInput> input;
};

TEST_F(X11Paste, TheWindowCallsSeeOtherClientsWindows) {
  X11TextWindow editor("notes.txt - Editor");
  ASSERT_TRUE(windows().set_foreground_window(editor.window()));
  EXPECT_EQ(windows().foreground_window(), editor.window());
  EXPECT_TRUE(windows().is_window(editor.window()));
  EXPECT_EQ(windows().root_ancestor(editor.window()), editor.window());
  EXPECT_EQ(windows().window_title(editor.window()), "notes.txt - Editor");
  const auto owner = windows().window_thread_process(editor.window());
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->process, windows().current_process_id());
  const auto image = windows().process_image_path(owner->process);
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, std::filesystem::read_symlink("/proc/self/exe").string());

  platform::Hwnd gone = 0;
  {
    X11TextWindow closed("closed");
    gone = closed.window();
  }
  EXPECT_FALSE(windows().is_window(gone));
  EXPECT_FALSE(windows().set_foreground_window(gone));
  EXPECT_FALSE(windows().window_thread_process(gone));
  EXPECT_EQ(windows().root_ancestor(gone), 0U);
}

TEST_F(X11Paste, AChosenEntryLandsInTheWindowThatWasInFront) {
  X11TextWindow editor("editor");
  X11TextWindow history("history");
  auto ports = input->ports();
  input::KeyInjector injector{ports.injection, ports.key_state, ports.clock, ports.sleeper};
  HistoryPasteBack paste_back{gate, *clipboard, store, ports.windows, injector, ports.sleeper, ports.spawner, {}};

  store.add_text("first entry");
  store.add_text("from the history, \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
  ASSERT_TRUE(windows().set_foreground_window(editor.window()));
  paste_back.remember_paste_target(windows().foreground_window());
  ASSERT_TRUE(windows().set_foreground_window(history.window()));  // the history window has the focus

  ASSERT_TRUE(paste_back.select_entry(store.entries().back().id));
  paste_back.join_paste();
  EXPECT_TRUE(editor.wait_for("first entry")) << editor.received();
  EXPECT_EQ(history.received(), "");
  EXPECT_EQ(windows().foreground_window(), editor.window());
  EXPECT_FALSE(ports.key_state.is_down(platform::vk::control)) << "Ctrl is let go after the paste";
}

TEST_F(X11Paste, TextIsTypedAsCharactersWhereNoKeyHasThem) {
  X11TextWindow editor("editor");
  ASSERT_TRUE(windows().set_foreground_window(editor.window()));
  auto ports = input->ports();
  input::KeyInjector injector{ports.injection, ports.key_state, ports.clock, ports.sleeper};
  const std::string text = "Typed: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, W\xc3\xb6rld \xf0\x9f\x98\x80!";
  injector.inject_unicode_text(text);
  EXPECT_TRUE(editor.wait_for(text)) << editor.received();
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[1 << 16];
  for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// The user's text comes back once the target took the dictated one, and so
// does a picture another client holds (xclip, as an image viewer's copy),
// whatever its size: a small one, and one of 70 MiB, past the history's
// bound, which the paste used to lose.
TEST_F(X11Paste, ADictatedTextIsPastedAndTheUsersClipboardComesBackAfterTheTargetTookIt) {
  X11TextWindow editor("editor");
  ASSERT_TRUE(windows().set_foreground_window(editor.window()));
  auto ports = input->ports();
  input::KeyInjector injector{ports.injection, ports.key_state, ports.clock, ports.sleeper};
  TextPaste paste = dictation(injector);
  ASSERT_TRUE(clipboard->write_text(u"the user's own text"));

  paste.paste_text_via_clipboard("dictated words");
  EXPECT_TRUE(editor.wait_for("dictated words")) << editor.received();
  EXPECT_EQ(clipboard->read_text().value().value_or(u"<none>"), u"the user's own text");
  EXPECT_EQ(store.entries().front().content, "dictated words");

  std::string typed = "dictated words";
  for (const std::size_t size : {std::size_t{300}, std::size_t{70} << 20U}) {
    std::string picture = "\x89PNG\r\n\x1a\n";
    for (std::size_t i = picture.size(); i < size; ++i) picture.push_back(static_cast<char>(i * 131 % 251));
    const std::filesystem::path file = folder.path() / "picture.png";
    std::ofstream(file, std::ios::binary) << picture;
    const std::uint32_t before = clipboard->sequence_number();
    ASSERT_EQ(std::system(("xclip -selection clipboard -t image/png -i " + file.string() + " >/dev/null 2>&1").c_str()),
              0);
    for (int i = 0; i < 300 && clipboard->sequence_number() == before; ++i) ports.sleeper.sleep_for(Millis(10));

    paste.paste_text_via_clipboard(" and more");
    typed += " and more";
    EXPECT_TRUE(editor.wait_for(typed)) << editor.received();
    const std::string back = command_output("xclip -selection clipboard -t image/png -o");
    EXPECT_TRUE(back == picture) << size << " bytes: " << back.size() << " came back";
    EXPECT_EQ(clipboard->read_text().value_or(std::nullopt), std::nullopt) << size << " bytes";
  }
}

// What the user holds comes back whole once the target took a dictated
// text: the ordinary cases, and a 12 and a 24 megapixel photo a GTK program
// holds, which GTK encodes as PNG only when asked, a second or more each.
TEST_F(X11Paste, ADictatedTextIsPastedOverWhatAnotherProgramHoldsAndItComesBackWhole) {
  X11TextWindow editor("editor");
  ASSERT_TRUE(windows().set_foreground_window(editor.window()));
  auto ports = input->ports();
  input::KeyInjector injector{ports.injection, ports.key_state, ports.clock, ports.sleeper};
  TextPaste paste = dictation(injector);
  auto reader = platform::linux_x11::X11Clipboard::create();
  ASSERT_TRUE(reader) << reader.error();
  std::string typed;
  for (const auto& user : x11_user_clipboards()) {
    const std::uint32_t before = clipboard->sequence_number();
    auto held = HeldClipboard::put(user);
    ASSERT_TRUE(held) << user.name << ": " << held.error();
    ASSERT_TRUE(within(10, [&] { return clipboard->sequence_number() != before; })) << user.name;

    paste.paste_text_via_clipboard(" words");
    typed += " words";
    EXPECT_TRUE(editor.wait_for(typed, 60)) << user.name << ": the editor holds " << editor.received();
    const auto back = (*reader)->snapshot();
    ASSERT_TRUE(back) << user.name << ": " << back.error();
    if (const auto* gtk = held->gtk()) {
      ASSERT_EQ(back->formats.size(), 1U) << user.name << ": came back " << test_support::format_names(*back);
      EXPECT_TRUE(platform::decode_png(back->formats[0].bytes).value() == gtk->picture()) << user.name;
    } else {
      EXPECT_TRUE(*back == user.offered) << user.name << ": came back " << test_support::format_names(*back);
    }
  }
}

// The history records each copy once, and makes a GTK program encode its
// photo once per copy, however long the encoding takes: the ordinary cases
// beside a 12 and a 24 megapixel photo GTK encodes only when asked.
TEST_F(X11Paste, TheHistoryRecordsEachCopyOnceAndAsksAGtkProgramForItsPhotoOnce) {
  auto ports = input->ports();
  ClipboardCapture capture{gate, *clipboard, store, ports.spawner, ports.sleeper};
  ASSERT_TRUE(capture.start());
  std::size_t recorded = store.entries().size();
  for (const auto& user : x11_user_clipboards()) {
    const std::uint32_t before = clipboard->sequence_number();
    auto held = HeldClipboard::put(user);
    ASSERT_TRUE(held) << user.name << ": " << held.error();
    ASSERT_TRUE(within(10, [&] { return clipboard->sequence_number() != before; })) << user.name;
    const auto text = offered_text(user);
    const bool picture = user.is_photo() || std::ranges::any_of(user.offered.formats, [](const auto& format) {
                           return format.format == "image/png";
                         });
    if (!text && !picture) continue;  // nothing to record; the next copy's count tells
    ++recorded;
    ASSERT_TRUE(within(60, [&] { return store.entries().size() >= recorded; }))
        << user.name << ": not recorded; " << (held->gtk() ? held->gtk()->requests_for("image/png") : 0)
        << " requests for its PNG";
    const auto entries = store.entries();
    ASSERT_EQ(entries.size(), recorded) << user.name;
    if (text) {
      EXPECT_EQ(entries.front().content, *text) << user.name;
    } else {
      EXPECT_EQ(entries.front().kind, "image") << user.name;
    }
    if (const auto* gtk = held->gtk()) {
      const auto& pixels = gtk->picture().pixels;
      const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size());
      EXPECT_EQ(entries.front().id, clipboard_content_id("I:", bytes)) << user.name;
      // Three passes of the poll: an unchanged clipboard is not asked again.
      std::this_thread::sleep_for(3 * kClipboardPollInterval);
      EXPECT_EQ(gtk->requests_for("image/png"), 1) << user.name << ": the owner was made to encode it again";
    }
  }
  capture.stop();
  EXPECT_EQ(store.entries().size(), recorded);
}

// A photo its owner does not send within the whole transfer's time (here a
// reader whose bound is shorter than the GTK program's encoding) is asked
// for once and told once, with the true reason, until the clipboard
// changes; the next copy is recorded as usual.
TEST_F(X11Paste, ContentItsOwnerDoesNotSendInTimeIsAskedForOnceUntilTheClipboardChanges) {
  auto impatient =
      platform::linux_x11::X11Clipboard::create({}, {.conversion_timeout = Millis(5000), .transfer_timeout = Millis(200)});
  ASSERT_TRUE(impatient) << impatient.error();
  const ScopedLogCapture log;
  auto ports = input->ports();
  ClipboardCapture capture{gate, **impatient, store, ports.spawner, ports.sleeper};
  ASSERT_TRUE(capture.start());
  const std::string reason =
      "the image on the clipboard is not kept: " + std::string(platform::clipboard_content_not_sent);
  const auto told = [&] {
    return std::ranges::count_if(log.lines(), [&](const std::string& line) { return line.ends_with(reason); });
  };
  {
    auto gtk = test_support::GtkImageOwner::start(4000, 3000);
    ASSERT_TRUE(gtk) << "the GTK owner did not start";
    ASSERT_TRUE(within(60, [&] { return told() > 0; })) << gtk->requests_for("image/png") << " requests";
    // Three passes of the poll over the same clipboard.
    std::this_thread::sleep_for(3 * kClipboardPollInterval);
    EXPECT_EQ(gtk->requests_for("image/png"), 1) << "the owner was made to encode it again";
    EXPECT_EQ(told(), 1);
    for (const auto& line : log.lines()) EXPECT_FALSE(line.ends_with("The data is not a PNG image")) << line;
    EXPECT_TRUE(store.entries().empty());
  }
  auto other = platform::linux_x11::X11Clipboard::create();
  ASSERT_TRUE(other) << other.error();
  ASSERT_TRUE((*other)->write_text(u"the next copy"));
  ASSERT_TRUE(within(30, [&] { return !store.entries().empty(); }));
  EXPECT_EQ(store.entries().front().content, "the next copy");
  capture.stop();
}

}  // namespace
}  // namespace velutrin::clipboard_manager
