/*
 * Runs the capture, paste, copy and restore operations on simulated applications and checks the
 * text, the key chords sent and what the clipboard holds afterwards. The rule behind most tests is
 * that the user's clipboard survives: a failed capture puts it back, while a successful one hands
 * it to the caller, who gives it back through restore_user_clipboard(). Operations that wait run
 * on a worker in virtual time. They share a gate, which holds the lock that keeps operations apart
 * and the deadline until which history capture is suppressed; the gate and the terminal detection
 * have tests of their own.
 */
#include "clipboard_manager/text_operations.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "clipboard_manager/terminal_window.h"
#include "common/utf.h"
#include "sim_clipboard_fixture.h"

namespace velutrin::clipboard_manager {
namespace {

using sim::AppKind;

class TextOperations : public SimClipboardFixture {
 protected:
  ClipboardTextOperations operations{gate, desktop, desktop, desktop, injector, time};
};

// One row of the capture table: the window and its text, the clipboard failures to inject, then
// the expected outcome. `chords` lists the letters of the Ctrl chords sent, so "CAC" is copy,
// select all, copy again.
struct CaptureCase {
  std::string name;
  sim::SimWindowOptions window;
  std::string typed;
  bool selected;
  int failing_writes;
  int failing_opens;
  // expected
  std::string result;  // the text, or the error
  bool ok;
  bool used_select_all;
  std::string chords;
};

const std::string kNothing = "Failed to capture selected text";
const sim::SimWindowOptions kEditor{};
const sim::SimWindowOptions kMessenger{.title = "Chat", .image_path = "C:\\Apps\\Telegram.exe"};
const sim::SimWindowOptions kTerminal{
    .title = "bash", .image_path = "C:\\Windows\\System32\\conhost.exe", .kind = AppKind::terminal};

// The clipboard is held by another program at the moment the user's
// clipboard is to be given back: a read that fails is not taken for a
// newer copy, so the look at what is there is tried again and the user's
// clipboard comes back over the program's own text while a hold lasts no
// longer than a copy; another program's copy stays.
TEST_F(TextOperations, AClipboardHeldAtTheGiveBackIsLookedAtAgain) {
  for (const int held_reads : {0, 1, 3}) {
    SCOPED_TRACE(std::to_string(held_reads) + " refused opens");
    ASSERT_TRUE(desktop.write_text(u"the program's copy"));
    // Set after the text is in place, so that the refusals meet the restore and not the
    // preparation.
    desktop.fail_clipboard_opens(held_reads);
    run_on_worker([&] { operations.restore_user_clipboard(image_and_text(), "the program's copy"); });
    EXPECT_TRUE(desktop.clipboard_formats() == image_and_text())
        << "the clipboard holds " << utf16_to_utf8(desktop.clipboard_text());
  }
  // The retry must also be able to end in leaving things alone: once the clipboard can be read,
  // its text differs from the program's copy and the saved content is not written.
  ASSERT_TRUE(desktop.write_text(u"another program's copy"));
  desktop.fail_clipboard_opens(1);
  run_on_worker([&] { operations.restore_user_clipboard(image_and_text(), "the program's copy"); });
  EXPECT_EQ(desktop.clipboard_text(), u"another program's copy");
}

TEST_F(TextOperations, CaptureTableKeepsTheUsersClipboardOnEveryFailure) {
  // Blank text counts as nothing copied, so that row goes through the Ctrl+A retry as well. The
  // two clipboard failures expect no chords: the user's content must be saved and the clipboard
  // emptied before any key is sent.
  const std::vector<CaptureCase> cases{
      {"selection", kEditor, "hello world", true, 0, 0, "hello world", true, false, "C"},
      {"no selection: Ctrl+A retry", kEditor, "whole field", false, 0, 0, "whole field", true, true, "CAC"},
      {"blank selection", kEditor, "  \n ", true, 0, 0, kNothing, false, false, "CAC"},
      {"nothing to copy", kEditor, "", false, 0, 0, kNothing, false, false, "CAC"},
      {"messenger: WM_COPY first", kMessenger, "hi there", true, 0, 0, "hi there", true, false, ""},
      {"messenger: then Ctrl+A", kMessenger, "all of it", false, 0, 0, "all of it", true, true, "AC"},
      {"terminal: no Ctrl+C", kTerminal, "sleep 100", true, 0, 0,
       "Failed to capture selected text: a terminal is not sent Ctrl+C", false, false, ""},
      {"emptying fails", kEditor, "text", true, 1, 0, "The clipboard refused the data", false, false, ""},
      {"clipboard busy before the capture", kEditor, "text", true, 0, 1,
       "The clipboard's content could not be kept, so it was left as it is and nothing was copied: "
       "The clipboard is in use by another program",
       false, false, ""},
  };
  for (const CaptureCase& item : cases) {
    SCOPED_TRACE(item.name);
    sim::SimWindow& window = desktop.open_window(item.window);
    ASSERT_TRUE(desktop.type(item.typed));
    if (item.selected) select_all();
    desktop.set_clipboard_formats(image_and_text());
    desktop.fail_clipboard_writes(item.failing_writes);
    desktop.fail_clipboard_opens(item.failing_opens);
    // chords_sent() reads all recorded calls, so those of the previous row have to go first.
    desktop.clear_send_input_calls();

    // A placeholder error, so a worker body that never ran cannot pass for an expected result.
    Result<CapturedSelection> captured = fail("not run");
    run_on_worker([&] {
      // Held around the capture by the caller, whereas trigger_copy_and_get_text() takes the lock
      // itself.
      const auto lock = operations.lock_operation();
      captured = operations.capture_selected_text(desktop.foreground_window());
    });

    EXPECT_EQ(captured.has_value(), item.ok);
    if (captured) {
      EXPECT_EQ(captured->selection.text, item.result);
      EXPECT_EQ(captured->selection.used_select_all, item.used_select_all);
      EXPECT_EQ(captured->user_clipboard, image_and_text());
      // After a success the captured text is still on the clipboard; the user's content exists
      // only in the returned snapshot until the caller restores it.
      EXPECT_EQ(desktop.clipboard_text(), utf8_to_utf16(item.result));
    } else {
      EXPECT_EQ(captured.error(), item.result);
      // The image and the text the user had are back, whatever failed.
      EXPECT_EQ(desktop.clipboard_formats(), image_and_text());
    }
    EXPECT_EQ(chords_sent(), item.chords);
    // A Ctrl+C that reached the terminal would interrupt what runs there.
    EXPECT_EQ(window.interrupts(), 0);
    desktop.close_window(window);
  }
}

TEST_F(TextOperations, NullTargetFailsButStillRaisesTheDeadline) {
  time.advance(Millis(100));
  const auto captured = operations.capture_selected_text(0);
  ASSERT_FALSE(captured);
  EXPECT_EQ(captured.error(), "No foreground window available");
  // The clock stands at 100 ms and a capture suppresses for 1800 ms, hence 1900, even though the
  // call failed for want of a target.
  EXPECT_EQ(gate.suppressed_until_ms(), 1900U);
}

TEST_F(TextOperations, CopyCommandAnswersTheSelectionAndGivesTheImageBack) {
  desktop.open_window();
  ASSERT_TRUE(desktop.type("selected words"));
  select_all();
  desktop.set_clipboard_formats(image_and_text());
  Result<std::string> answer = fail("not run");
  // The whole round in one call: save the image, copy the selection, read it and put the image
  // back.
  run_on_worker([&] { answer = operations.trigger_copy_and_get_text(); });
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "selected words");
  EXPECT_EQ(desktop.clipboard_formats(), image_and_text());
}

TEST_F(TextOperations, CopyCommandWaitsForTheOperationLock) {
  desktop.clear_foreground();  // the command then fails at once, once it has the lock
  // Kept in an optional so the lock can be released before the join; joining while it is held
  // would wait forever.
  auto held = std::make_optional(gate.lock_operation());
  std::atomic<bool> done{false};
  std::thread command([&] {
    EXPECT_EQ(operations.trigger_copy_and_get_text().error(), "No foreground window available");
    done = true;
  });
  // Real time, as the command is a real thread. A slow start cannot fail the check below, since
  // `done` stays false while the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  held.reset();
  command.join();
  EXPECT_TRUE(done.load());
}

TEST_F(TextOperations, PasteAndCopyCommandsWriteAndRaiseTheDeadline) {
  sim::SimWindow& editor = desktop.open_window();
  run_on_worker([&] { ASSERT_TRUE(operations.trigger_paste_text("вставка")); });
  EXPECT_EQ(editor.text(), "вставка");
  EXPECT_EQ(chords_sent(), "V");
  ASSERT_TRUE(operations.copy_text_to_clipboard("copied"));
  EXPECT_EQ(desktop.clipboard_text(), u"copied");
  // The copy suppresses capture for 700 ms from the present moment.
  EXPECT_EQ(gate.suppressed_until_ms(), time.monotonic().count() + 700U);

  desktop.fail_clipboard_writes(1);
  desktop.clear_send_input_calls();
  // With the write refused, Ctrl+V must not be sent: it would paste "copied", which is still on
  // the clipboard.
  run_on_worker([&] { EXPECT_EQ(operations.trigger_paste_text("x").error(), "The clipboard refused the data"); });
  EXPECT_EQ(chords_sent(), "");
}

TEST_F(TextOperations, RestoreLeavesWhatAnotherProgramPutThere) {
  const platform::ClipboardSnapshot saved = image_and_text();
  desktop.set_clipboard_text(u"someone else's");
  operations.restore_user_clipboard(saved, "placed");
  EXPECT_EQ(desktop.clipboard_text(), u"someone else's");
  // Now the clipboard holds exactly the text named as the program's own, which is the condition
  // for giving the saved content back.
  ASSERT_TRUE(operations.write_text("placed"));
  operations.restore_user_clipboard(saved, "placed");
  EXPECT_EQ(desktop.clipboard_formats(), saved);
}

TEST(ClipboardGateRace, RaisesNeverLowerTheDeadline) {
  sim::VirtualTime time;
  ClipboardGate gate{time};
  time.advance(Millis(1000));
  gate.suppress_capture(Millis(1800));
  // This would end at 1700, before the 2800 already set, so it changes nothing.
  gate.suppress_capture(Millis(700));
  EXPECT_EQ(gate.suppressed_until_ms(), 2800U);
  EXPECT_TRUE(gate.capture_suppressed());

  std::vector<std::thread> raisers;
  for (int t = 0; t < 8; ++t) {
    raisers.emplace_back([&gate, t] {
      // The remainder is at most 4999, and that value is reached: t = 3 and i = 658 give 4606 +
      // 393 = 4999. The clock stands still meanwhile, so the final deadline is 5999 in whatever
      // order the threads run.
      for (int i = 0; i < 2000; ++i) gate.suppress_capture(Millis((i * 7 + t * 131) % 5000));
    });
  }
  for (auto& raiser : raisers) raiser.join();
  EXPECT_EQ(gate.suppressed_until_ms(), 1000U + 4999U);
  time.advance(Millis(5000));
  EXPECT_FALSE(gate.capture_suppressed());
}

TEST(TerminalWindow, NamesAndTitles) {
  struct Case {
    std::string path, title;
    bool terminal;
  };
  // The program's file name is matched without regard to case, and a title can be enough by
  // itself, as "shell.txt - Editor" shows. The last two rows fix how far a title is searched:
  // "shell" ending at character 255 counts, while one starting at character 256 does not.
  const Case cases[] = {
      {"C:\\Program Files\\WindowsTerminal.exe", "", true},
      {"C:\\WT.EXE", "", true},
      {"C:\\notepad.exe", "shell.txt - Editor", true},
      {"", "Command Prompt", false},
      {"C:\\notepad.exe", "", false},
      {"/usr/bin/xterm", "~", true},
      {"C:\\notepad.exe", std::string(255, 'x') + "shell", false},
      {"C:\\notepad.exe", std::string(250, 'x') + "shell", true},
  };
  for (const Case& item : cases) EXPECT_EQ(is_terminal(item.path, item.title), item.terminal) << item.title;
}

}  // namespace
}  // namespace velutrin::clipboard_manager
