// An AI hotkey that another program owns, end to end on the simulated
// session as the program composes it: the global hotkey thread fails to
// register the chord and asks; with a Yes the real keyboard hook serves the
// chord itself (the key and its repeats and release never reach the
// application, the action starts once, no menu opens); with a No, or for a
// chord that is not Alt alone, the key stays the application's.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "main/global_hotkey_thread.h"
#include "main/owned_threads.h"
#include "main/typing_assistance.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/sim_program/sim_program_ports.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::app {
namespace {

namespace vk = platform::vk;
namespace mod = platform::mod;

class AiHotkeyFromHookTest : public ::testing::Test {
 protected:
  void TearDown() override {
    threads.stop_all();
    typing.remaps().use_ai_hotkeys(nullptr);
  }

  // As set-up does: the hook first, then the hotkey thread; the hook reaches
  // the hotkeys as the composition root attaches them.
  void start() {
    typing.remaps().use_ai_hotkeys(&hotkeys);
    auto hook = typing.start_keyboard_hook();
    ASSERT_TRUE(hook) << hook.error();
    threads.keep(std::move(*hook));
    auto thread = hotkeys.start();
    ASSERT_TRUE(thread) << thread.error();
    threads.keep(OwnedThread{"velutrin-global-hotkeys", std::move(*thread), [this] { hotkeys.request_end(); }});
    desktop.settle();
  }

  // The modifiers held, the key pressed (with auto-repeats), then all let
  // go, with a person's pace between them.
  void chord_held(const std::vector<platform::VirtualKey>& modifiers, platform::VirtualKey key, int repeats = 3) {
    const auto step = [&](const std::function<void()>& act) {
      act();
      desktop.advance(Millis(40));
    };
    for (const auto modifier : modifiers) step([&] { desktop.press(modifier); });
    for (int i = 0; i <= repeats; ++i) step([&] { desktop.press(key); });
    step([&] { desktop.release(key); });
    for (const auto modifier : modifiers) step([&] { desktop.release(modifier); });
    desktop.advance(Millis(500));
  }
  void alt_chord_held(platform::VirtualKey key, int repeats = 3) { chord_held({vk::lmenu}, key, repeats); }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  velutrin::testing::SimSession session{time, desktop};
  test_support::TempFolder folder;
  PublishedHotkeys published;
  std::atomic<int> editor_actions{0};
  std::atomic<int> corrections{0};
  TypingAssistance typing{session, folder.path(), {}};
  GlobalHotkeys hotkeys{GlobalHotkeyPorts{
      desktop, desktop, desktop, time, published, typing.global_hotkeys_suspended(),
      [] { return std::string("en"); },
      GlobalHotkeyActions{{}, {},
                          [this](bool is_alt_n) {
                            ++(is_alt_n ? corrections : editor_actions);
                            return true;
                          },
                          [this](bool registered) { typing.remaps().set_clipboard_hotkey_registered(registered); }}}};
  // Declared last: stopped first, before the parts the threads reach.
  OwnedThreads threads;
};

TEST_F(AiHotkeyFromHookTest, WithYesTheHookServesTheTakenChordOnceAndTheApplicationSeesNothing) {
  desktop.reserve_hotkey(mod::alt, vk::key_n);
  start();
  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  desktop.settle();
  ASSERT_TRUE(hotkeys.alt_n_hook_fallback());

  sim::SimWindow& editor = desktop.open_window();
  editor.set_text("keep");
  alt_chord_held(vk::key_n);
  EXPECT_EQ(corrections.load(), 1) << "auto-repeat starts nothing more";
  EXPECT_EQ(editor.text(), "keep");
  EXPECT_EQ(editor.menu_activations(), 0) << "the Alt of a handled chord opens no menu";
  EXPECT_EQ(desktop.get_async_key_state(vk::key_n) & 0x8000U, 0U);
  EXPECT_EQ(desktop.get_async_key_state(vk::lmenu) & 0x8000U, 0U);

  // The other AI chord was registered: it is the system's to deliver.
  alt_chord_held(vk::key_y, 0);
  EXPECT_EQ(editor_actions.load(), 1);
  EXPECT_EQ(corrections.load(), 1);

  // The next press is a new one.
  alt_chord_held(vk::key_n);
  EXPECT_EQ(corrections.load(), 2);
  EXPECT_EQ(editor.text(), "keep");
}

struct PassRow {
  std::string name;
  bool chord_taken;
  int answer;
  std::function<void(GlobalHotkeyState&)> change;
};

class AiHotkeyLeftToTheApplication : public AiHotkeyFromHookTest, public ::testing::WithParamInterface<PassRow> {};

TEST_P(AiHotkeyLeftToTheApplication, KeyPassesAndNothingStarts) {
  const PassRow& row = GetParam();
  GlobalHotkeyState state;
  row.change(state);
  published.publish(state);
  if (row.chord_taken) desktop.reserve_hotkey(mod::alt, vk::key_n);
  start();
  (void)desktop.answer_message_box(row.answer);
  desktop.settle();

  desktop.open_window();
  const std::size_t swallowed = desktop.swallowed_events();
  alt_chord_held(vk::key_n);
  EXPECT_EQ(corrections.load(), 0);
  EXPECT_EQ(desktop.swallowed_events(), swallowed) << "the application gets the user's keys";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AiHotkeyLeftToTheApplication,
    ::testing::Values(PassRow{"AnsweredNo", true, platform::id::no, [](GlobalHotkeyState&) {}},
                      PassRow{"AiHotkeysOff", true, platform::id::yes,
                              [](GlobalHotkeyState& s) { s.ai_hotkeys_enabled = false; }},
                      // Ctrl+Alt+N is the hook's chord matcher's; Alt+N alone is not it.
                      PassRow{"ChordWithCtrlIsNotAltAlone", false, platform::id::yes,
                              [](GlobalHotkeyState& s) { s.alt_n.ctrl = true; }}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace velutrin::app

namespace velutrin::app {
namespace {

// Alt+N set to a chord with Ctrl or Shift: the system is never asked, and the
// hook serves exactly that chord. Pressed with its auto-repeats it starts the
// action once and the application sees neither the key nor a menu; any other
// chord of the same key is the application's.
struct ChordRow {
  std::string name;
  bool ctrl;
  bool alt;
  bool shift;
  std::vector<platform::VirtualKey> held;
  int expected_corrections;
};

class AiChordFromHook : public AiHotkeyFromHookTest, public ::testing::WithParamInterface<ChordRow> {};

TEST_P(AiChordFromHook, ServesExactlyTheChord) {
  const ChordRow& row = GetParam();
  GlobalHotkeyState state;
  state.alt_n.ctrl = row.ctrl;
  state.alt_n.alt = row.alt;
  state.alt_n.shift = row.shift;
  published.publish(state);
  start();
  ASSERT_TRUE(hotkeys.alt_n_hook_fallback());
  EXPECT_TRUE(desktop.message_boxes().empty()) << "a chord the system is not asked for raises no question";

  sim::SimWindow& editor = desktop.open_window();
  editor.set_text("keep");
  const std::size_t swallowed = desktop.swallowed_user_keys();
  chord_held(row.held, vk::key_n);
  EXPECT_EQ(corrections.load(), row.expected_corrections);
  if (row.expected_corrections == 1) {
    // Four presses and the release; the modifiers always reach the system.
    EXPECT_EQ(desktop.swallowed_user_keys() - swallowed, 5U);
    EXPECT_EQ(editor.text(), "keep");
    EXPECT_EQ(editor.menu_activations(), 0) << "the Alt of a handled chord opens no menu";
  } else {
    EXPECT_EQ(desktop.swallowed_user_keys(), swallowed) << "the application gets the user's keys";
  }
  for (const platform::VirtualKey key : {vk::key_n, vk::lmenu, vk::lcontrol, vk::lshift}) {
    EXPECT_EQ(desktop.get_async_key_state(key) & 0x8000U, 0U) << "key " << key << " left down";
  }
  EXPECT_EQ(editor_actions.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AiChordFromHook,
    ::testing::Values(ChordRow{"CtrlAltN", true, true, false, {vk::lcontrol, vk::lmenu}, 1},
                      ChordRow{"CtrlAltNHeldInTheOtherOrder", true, true, false, {vk::lmenu, vk::lcontrol}, 1},
                      ChordRow{"CtrlShiftNWithoutAlt", true, false, true, {vk::lcontrol, vk::lshift}, 1},
                      ChordRow{"AltShiftN", false, true, true, {vk::lshift, vk::lmenu}, 1},
                      ChordRow{"AltNAloneIsNotCtrlAltN", true, true, false, {vk::lmenu}, 0},
                      ChordRow{"CtrlShiftAltNIsNotCtrlAltN", true, true, false, {vk::lcontrol, vk::lshift, vk::lmenu}, 0},
                      ChordRow{"CtrlNIsNotCtrlShiftN", true, false, true, {vk::lcontrol}, 0},
                      ChordRow{"RightAltIsAltGrNotAlt", false, true, true, {vk::lshift, vk::rmenu}, 0}),
    [](const auto& test) { return test.param.name; });

// Alt+N owned by another program and taken over with a Yes: Ctrl+Alt+N is
// another chord and stays the application's.
TEST_F(AiHotkeyFromHookTest, TakenAltChordIsNotServedWithCtrlToo) {
  desktop.reserve_hotkey(mod::alt, vk::key_n);
  start();
  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  desktop.settle();
  ASSERT_TRUE(hotkeys.alt_n_hook_fallback());
  desktop.open_window();
  const std::size_t swallowed = desktop.swallowed_events();
  chord_held({vk::lcontrol, vk::lmenu}, vk::key_n);
  EXPECT_EQ(corrections.load(), 0);
  EXPECT_EQ(desktop.swallowed_events(), swallowed);
}

}  // namespace
}  // namespace velutrin::app
