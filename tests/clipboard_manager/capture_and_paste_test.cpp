#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "clipboard_manager/capture_worker.h"
#include "clipboard_manager/content_id.h"
#include "clipboard_manager/text_paste.h"
#include "common/log.h"
#include "common/utf.h"
#include "sim_clipboard_fixture.h"
#include "temp_folder/temp_folder.h"
#include "user_clipboards/user_clipboards.h"

namespace velutrin::clipboard_manager {
namespace {

using sim::AppKind;

// Counts how many passes read the clipboard at once.
class OverlapProbe final : public platform::Clipboard {
 public:
  explicit OverlapProbe(platform::Clipboard& inner) : inner_(inner) {}
  std::uint32_t sequence_number() override { return inner_.sequence_number(); }
  Result<std::optional<std::u16string>> read_text() override {
    const int now = ++in_flight_;
    max_in_flight_ = std::max(max_in_flight_.load(), now);
    ++reads_;
    auto text = inner_.read_text();
    --in_flight_;
    return text;
  }
  Result<platform::ClipboardImage> read_image() override {
    ++image_reads_;
    return inner_.read_image();
  }
  Result<bool> marked_secret() override { return inner_.marked_secret(); }
  Status write_text(std::u16string_view text) override { return inner_.write_text(text); }
  Status write_image(const platform::RgbaImage& image) override { return inner_.write_image(image); }
  Result<platform::ClipboardSnapshot> snapshot() override { return inner_.snapshot(); }
  Status restore(const platform::ClipboardSnapshot& snapshot) override { return inner_.restore(snapshot); }
  Status set_change_listener(std::function<void()> on_change) override {
    return inner_.set_change_listener(std::move(on_change));
  }
  std::atomic<int> in_flight_{0};
  std::atomic<int> max_in_flight_{0};
  std::atomic<int> reads_{0};
  std::atomic<int> image_reads_{0};

 private:
  platform::Clipboard& inner_;
};

class CaptureAndPaste : public SimClipboardFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store.prepare_folders());
    store.load();
  }
  std::vector<std::string> contents() {
    std::vector<std::string> out;
    for (const auto& entry : store.entries()) out.push_back(entry.kind == "text" ? entry.content : "[image]");
    return out;
  }
  void copy_in_app(const std::string& text) {
    desktop.set_clipboard_text(utf8_to_utf16(text));
    capture.run_pass();
  }

  test_support::TempFolder folder;
  ClipboardHistoryStore store{{folder.path(), time, {}, {}}};
  ClipboardCapture capture{gate, desktop, store, time, time};
  TextPaste paste{gate, desktop, desktop, injector, store, time, time, {}};
};

TEST_F(CaptureAndPaste, PassesRecordNewContentOnce) {
  copy_in_app("A");
  copy_in_app("A");
  EXPECT_EQ(contents(), (std::vector<std::string>{"A"}));
  copy_in_app("B");
  copy_in_app("A");
  EXPECT_EQ(contents(), (std::vector<std::string>{"A", "B"}));

  desktop.set_clipboard_formats(image_and_text());
  capture.run_pass();
  EXPECT_EQ(contents(), (std::vector<std::string>{"old", "A", "B"})) << "text and image together: only the text";
  desktop.set_clipboard_text(u"");
  capture.run_pass();
  EXPECT_EQ(store.entries().size(), 3U);
  ASSERT_TRUE(desktop.write_image(small_image()));
  capture.run_pass();
  EXPECT_EQ(contents().front(), "[image]");
}

// An image the program refuses (its data unpacks past its size, or it is no
// image at all) is judged once per content: the poll does not decode it again
// every 600 ms until the clipboard changes. A clipboard held by another
// program is read again, and the next content is read as usual.
TEST_F(CaptureAndPaste, AnImageThatIsRefusedIsNotReadAgainUntilTheClipboardChanges) {
  OverlapProbe probe(desktop);
  ClipboardCapture probed{gate, probe, store, time, time};
  std::string broken = platform::encode_png(small_image()).value();
  broken.resize(broken.size() - 12);  // no end chunk
  desktop.set_clipboard_formats({{{"PNG", broken}}});
  desktop.fail_clipboard_opens(1);
  for (int pass = 0; pass < 4; ++pass) probed.run_pass();
  EXPECT_EQ(probe.reads_.load(), 2) << "the pass that found the clipboard held is followed by another";
  EXPECT_EQ(probe.image_reads_.load(), 1) << "one decode of the refused image, none after";
  EXPECT_TRUE(store.entries().empty());

  ASSERT_TRUE(desktop.write_image(small_image()));
  probed.run_pass();
  EXPECT_EQ(contents(), (std::vector<std::string>{"[image]"}));
}

// A text past the history's bound (or an image's data on X11) is refused the
// same way at every read: judged once for that content and told once in the
// log, not copied again at every pass while it stays on the clipboard. A
// clipboard held by another program is read again.
TEST_F(CaptureAndPaste, AContentPastTheBoundIsReadOnceAndToldOnce) {
  const ScopedLogCapture log;
  OverlapProbe probe(desktop);
  ClipboardCapture probed{gate, probe, store, time, time};
  desktop.set_clipboard_text(std::u16string(platform::max_clipboard_transfer_bytes / 2 + 8, u'x'));
  desktop.fail_clipboard_opens(1);
  for (int pass = 0; pass < 5; ++pass) probed.run_pass();
  EXPECT_EQ(probe.reads_.load(), 2) << "the held clipboard is read again, the refused text not";
  EXPECT_EQ(probe.image_reads_.load(), 0) << "a text, even one refused, is never read as an image";
  const auto told = std::ranges::count_if(log.lines(), [](const std::string& line) {
    return line.find("the text on the clipboard is not kept: The clipboard content is too large") != std::string::npos;
  });
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(store.entries().empty());

  desktop.set_clipboard_text(u"small again");
  probed.run_pass();
  EXPECT_EQ(contents(), (std::vector<std::string>{"small again"}));
}

TEST_F(CaptureAndPaste, TheSwitchTheDeadlineAndSecretMarks) {
  capture.set_history_enabled(false);
  copy_in_app("while off");
  ASSERT_TRUE(desktop.write_image(small_image()));
  capture.run_pass();
  EXPECT_TRUE(store.entries().empty());
  capture.set_history_enabled(true);
  capture.run_pass();
  EXPECT_TRUE(store.entries().empty()) << "an image seen while off is never recorded";
  copy_in_app("while off");
  EXPECT_EQ(contents(), (std::vector<std::string>{"while off"})) << "a text seen while off is, once on";

  gate.suppress_capture(Millis(700));
  copy_in_app("inside the deadline");
  EXPECT_EQ(store.entries().size(), 1U);
  time.advance(Millis(701));
  capture.run_pass();
  EXPECT_EQ(contents().front(), "inside the deadline");

  desktop.set_clipboard_formats(
      {{{"#13", sim::utf16le_bytes(u"hunter2")}, {"ExcludeClipboardContentFromMonitorProcessing", ""}}});
  capture.run_pass();
  EXPECT_EQ(contents().front(), "inside the deadline") << "a password manager's copy is not kept";
}

TEST_F(CaptureAndPaste, ACopiedAddressIsCleanedOnTheClipboardAndRecordedOnce) {
  const std::string copied = "https://x.ru/a?id=5&utm_source=news#top";
  capture.set_url_cleanup({});
  copy_in_app(copied);
  EXPECT_EQ(desktop.clipboard_text(), utf8_to_utf16(copied)) << "both switches off";
  EXPECT_EQ(contents(), (std::vector<std::string>{copied}));

  capture.set_url_cleanup({.trim_query = false, .utm_cleanup = true});
  const std::string other = " https://y.ru/?utm_medium=a&q=1 ";
  copy_in_app(other);
  EXPECT_EQ(desktop.clipboard_text(), u" https://y.ru/?q=1 ");
  capture.run_pass();  // the pass the write-back wakes
  EXPECT_EQ(contents(), (std::vector<std::string>{" https://y.ru/?q=1 ", copied}))
      << "one entry, holding the cleaned text";

  capture.set_url_cleanup({.trim_query = true, .utm_cleanup = true});
  desktop.fail_clipboard_writes(1);
  copy_in_app("https://z.ru/?q=1");
  EXPECT_EQ(contents().front(), "https://z.ru/") << "a failed write-back still records the cleaned text";
  capture.run_pass();
  EXPECT_EQ(store.entries().size(), 3U);

  copy_in_app("see https://w.ru/?utm_source=x");
  EXPECT_EQ(desktop.clipboard_text(), u"see https://w.ru/?utm_source=x") << "a sentence is never rewritten";
}

TEST_F(CaptureAndPaste, TheWorkerRecordsAnApplicationsCopyAndPassesNeverOverlap) {
  OverlapProbe probe(desktop);
  ClipboardCapture worker{gate, probe, store, time, time};
  ASSERT_TRUE(worker.start());
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("copied in the editor"));
  select_all();
  desktop.press(platform::vk::lcontrol);
  desktop.tap('C');
  desktop.release(platform::vk::lcontrol);
  desktop.settle();
  time.advance(Millis(10));
  EXPECT_EQ(contents(), (std::vector<std::string>{"copied in the editor"}));
  for (int i = 0; i < 50; ++i) desktop.set_clipboard_text(utf8_to_utf16("rapid " + std::to_string(i)));
  time.advance(Millis(10));
  desktop.settle();
  worker.stop();
  EXPECT_EQ(probe.max_in_flight_.load(), 1);
  EXPECT_LT(probe.reads_.load(), 50) << "notifications fold into one waiting pass";
  EXPECT_EQ(contents().front(), "rapid 49");
  desktop.close_window(editor);
}

// Whatever the user had on the clipboard comes back whole after a dictated
// paste: a text, a picture, nothing at all, a large photo.
TEST_F(CaptureAndPaste, PasteGivesTheWholeClipboardBack) {
  sim::SimWindow& editor = desktop.open_window();
  std::string typed;
  for (const auto& user : test_support::user_clipboards()) {
    desktop.set_clipboard_formats(user.content);
    run_on_worker([&] { paste.paste_text_via_clipboard("dictated "); });
    typed += "dictated ";
    EXPECT_EQ(editor.text(), typed) << user.name;
    EXPECT_TRUE(desktop.clipboard_formats() == user.content) << user.name << ": the clipboard came back whole";
  }
  EXPECT_EQ(contents(), (std::vector<std::string>{"dictated "}));
  EXPECT_EQ(chords_sent(), "VVVVV");

  // Content that cannot be kept is not overwritten: the text is typed.
  desktop.set_clipboard_formats(test_support::drawn_by_its_owner());
  desktop.clear_send_input_calls();
  run_on_worker([&] { paste.paste_text_via_clipboard("typed"); });
  EXPECT_EQ(editor.text(), typed + "typed");
  EXPECT_TRUE(desktop.clipboard_formats() == test_support::drawn_by_its_owner());
  EXPECT_EQ(chords_sent(), "");
  editor.set_text("dictated text");

  paste.apply_settings({.history_enabled = false, .restore_clipboard = false});
  run_on_worker([&] { paste.paste_text_via_clipboard(" more"); });
  EXPECT_EQ(editor.text(), "dictated text more");
  EXPECT_EQ(desktop.clipboard_text(), u" more");
  EXPECT_EQ(store.entries().size(), 2U) << "the history switch is respected";

  desktop.fail_clipboard_writes(1);
  desktop.clear_send_input_calls();
  run_on_worker([&] { paste.paste_text_via_clipboard("!"); });
  EXPECT_EQ(editor.text(), "dictated text more!") << "typed when the clipboard refuses";
  EXPECT_EQ(chords_sent(), "");
}

TEST_F(CaptureAndPaste, TerminalsGetTheTextTypedWithoutLineBreaks) {
  sim::SimWindow& terminal = desktop.open_window(
      {.title = "bash", .image_path = "C:\\Windows\\System32\\conhost.exe", .kind = AppKind::terminal});
  desktop.set_clipboard_text(u"user's");
  run_on_worker([&] { paste.paste_text_via_clipboard("rm -rf x\nls"); });
  EXPECT_EQ(terminal.text(), "rm -rf x ls");
  EXPECT_TRUE(terminal.submitted().empty());
  EXPECT_EQ(desktop.clipboard_text(), u"user's");
  EXPECT_EQ(contents(), (std::vector<std::string>{"rm -rf x\nls"}));
}

TEST_F(CaptureAndPaste, APassDuringAPasteWaitsAndRecordsNothing) {
  desktop.open_window();
  desktop.set_clipboard_text(u"before");
  capture.run_pass();
  std::atomic<bool> passed{false};
  auto paster = time.spawn({.name = "paste"}, [&] { paste.paste_text_via_clipboard("pasted"); });
  ASSERT_TRUE(paster);
  time.advance(Millis(100));
  // Not a thread of virtual time: it only waits for the lock, which the
  // paste holds across its own (virtual) waits.
  std::thread passer([&] {
    capture.run_pass();
    passed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  time.advance(Millis(100));
  EXPECT_FALSE(passed.load());
  time.advance(Millis(5000));
  paster->join();
  passer.join();
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(contents(), (std::vector<std::string>{"pasted", "before"}));
}

}  // namespace
}  // namespace velutrin::clipboard_manager
