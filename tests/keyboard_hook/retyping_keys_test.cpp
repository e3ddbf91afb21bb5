// The user's own keys around a re-typing, through the real hook and engine:
// modifiers the user holds stay held for the keys that waited behind it, and
// a window that refuses our injected keys loses none of the user's.
#include <gtest/gtest.h>

#include "common/file_read.h"
#include "hook_engine_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

bool held_down(sim::SimDesktop& desktop, platform::VirtualKey key) {
  return (desktop.get_async_key_state(key) & 0x8000U) != 0;
}

// A chat box sends its message on Enter and starts a new line on Shift+Enter.
TEST_F(HookEngineTest, ShiftEnterAfterARetypedWordKeepsItsShift) {
  sim::SimWindow& chat = desktop.open_window({.kind = sim::AppKind::chat});
  ASSERT_TRUE(desktop.type("ghbdtn"));
  desktop.press(vk::lshift);
  desktop.tap(vk::enter);
  finish();
  EXPECT_EQ(chat.text(), "привет\n");
  EXPECT_TRUE(chat.submitted().empty());
  // The re-typing let go of Shift for its own keys; the user still holds it.
  EXPECT_TRUE(held_down(desktop, vk::shift));
  EXPECT_TRUE(held_down(desktop, vk::lshift));
  desktop.release(vk::lshift);
  EXPECT_FALSE(held_down(desktop, vk::shift));
  ASSERT_TRUE(desktop.type("\n"));
  EXPECT_EQ(chat.submitted(), std::vector<std::string>{"привет\n"});
}

// Shift held through the word's end and let go while the re-typing runs:
// the key typed meanwhile is typed without it, as the user released it first.
TEST_F(HookEngineTest, ShiftLetGoDuringTheRetypingIsLetGoInOrder) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn"));
  desktop.press(vk::lshift);
  desktop.tap(vk::oem_2);  // "?" on the US layout ends the word
  desktop.release(vk::lshift);
  desktop.tap('V');
  finish();
  EXPECT_EQ(editor.text(), "привет,м");
  EXPECT_FALSE(held_down(desktop, vk::shift));
}

// A window of a higher integrity level takes the user's keys but refuses
// ours: the engine leaves it alone instead of holding keys it cannot give back.
TEST_F(HookEngineTest, WindowRefusingInjectedKeysKeepsEveryTypedKey) {
  // A fast typist: the engine learns about a new window between its first
  // keys.
  desktop.set_typing_interval(milliseconds(30));
  sim::SimWindow& admin = desktop.open_window({.elevated = true});
  ASSERT_TRUE(desktop.type("x ghbdtn hello "));
  finish();
  EXPECT_EQ(admin.text(), "x ghbdtn hello ");

  sim::SimWindow& russian = desktop.open_window({.layout = sim::ru_ru_layout, .elevated = true});
  ASSERT_TRUE(desktop.type("Ghbvth: "));
  finish();
  EXPECT_EQ(russian.text(), "ПримерЖ ");
  EXPECT_TRUE(desktop.send_input_calls().empty());
}

// In a window that refuses our keys, a letter and the space after it that
// come in the same instant, the engine still learning about the window:
// the space is neither held nor lost.
TEST_F(HookEngineTest, ALetterAndASpaceAtOnceInAWindowRefusingInjectedKeysKeepTheSpace) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    sim::SimWindow& admin = desktop.open_window({.elevated = true});
    desktop.press('X');
    desktop.press(vk::space);
    desktop.release('X');
    desktop.release(vk::space);
    ASSERT_TRUE(desktop.type("ghbdtn hello "));
    finish();
    EXPECT_EQ(admin.text(), "x ghbdtn hello ");
    EXPECT_TRUE(desktop.send_input_calls().empty());
    desktop.close_window(admin);
  }
}

// A window whose process is slow to open, and that refuses our keys: the
// words typed before the engine knows the rest of the window keep every key.
TEST_F(HookEngineTest, AWindowSlowToOpenThatRefusesInjectedKeysKeepsEveryTypedKey) {
  // A word ended by a space, and by Tab, which waits for the re-typing.
  for (const std::string_view keys : {"x y ghbdtn ", "ghbdtn\tvbh\n"}) {
    SCOPED_TRACE(keys);
    desktop.clear_send_input_calls();
    sim::SimWindow& admin = desktop.open_window({.elevated = true, .image_query_delay = Millis(300)});
    // The first key lets the engine look at the window; the rest come at once.
    ASSERT_TRUE(desktop.type(keys.substr(0, 1)));
    ASSERT_TRUE(desktop.type(keys.substr(1)));
    finish();
    EXPECT_EQ(admin.text(), keys);
    EXPECT_TRUE(desktop.send_input_calls().empty());
    desktop.close_window(admin);
  }
}

// On a busy PC the hook gets the keys in bursts, and a word can end before
// the engine has learnt anything about the new window: the key that ended it
// must not wait for a judgement that may find the window refusing our keys,
// which would lose every key held for it. Where the window takes our keys,
// the word is still corrected.
TEST_F(HookEngineTest, AWordEndedBeforeTheWindowIsKnownLosesNoKey) {
  struct Row {
    bool elevated;
    std::string_view keys;
    std::string_view text;
  };
  const Row rows[] = {
      {true, "x y ghbdtn ", "x y ghbdtn "},
      {false, "x ghbdtn ", "x привет "},
  };
  const std::uint32_t seed = seed_for_run(55008U);
  for (std::uint32_t round = 0; round < 40; ++round) {
    desktop.set_timing(sim::SessionTiming::windows(Millis(290), seed + round));
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.keys) + " seed " + std::to_string(seed + round));
      desktop.clear_send_input_calls();
      sim::SimWindow& window = desktop.open_window({.elevated = row.elevated});
      ASSERT_TRUE(desktop.type(row.keys));
      finish();
      EXPECT_EQ(window.text(), row.text);
      if (row.elevated) {
        EXPECT_TRUE(desktop.send_input_calls().empty());
      }
      desktop.close_window(window);
    }
  }
}

// A refusal the engine could not foresee: the key that ended the word and
// every key typed meanwhile come back in order; the failure is logged with
// the window it happened in, and the window is left alone from then on.
TEST_F(HookEngineTest, RefusedRetypingGivesBackEveryHeldKey) {
  ASSERT_TRUE(log.set_debug_logging(true).has_value());
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("hello "));
  desktop.advance(milliseconds(100));
  // The re-typing's eleven modifier releases, then its erase batch, the
  // batch's attached retry and its first single resend.
  desktop.accept_only(0, 14);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(desktop.type("ghbdtn hello "));
  finish();
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(editor.text(), "hello ghbdtn hello ");

  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  EXPECT_EQ(editor.text(), "hello ghbdtn hello ghbdtn ");

  const std::string debug_log = read_file(*log.debug_log_path()).value_or("");
  const std::string window = std::to_string(editor.hwnd());
  EXPECT_NE(debug_log.find("SendInput backspace sent 0/12 last_os_error="), std::string::npos) << debug_log;
  EXPECT_NE(debug_log.find("title=Untitled - Editor process=C:\\Windows\\System32\\notepad.exe velutrin=false"),
            std::string::npos)
      << debug_log;
  EXPECT_NE(debug_log.find(" target_tid=" + std::to_string(editor.thread()) + " self_tid="), std::string::npos)
      << debug_log;
  EXPECT_NE(stderr_text.find("[velutrin] SendInput backspace sent 0/12: "), std::string::npos) << stderr_text;
  EXPECT_NE(stderr_text.find("os error"), std::string::npos) << stderr_text;
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
