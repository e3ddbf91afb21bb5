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

  // Alt held, the key pressed (with auto-repeats), then both let go, with a
  // person's pace between them.
  void alt_chord_held(platform::VirtualKey key, int repeats = 3) {
    const auto step = [&](const std::function<void()>& act) {
      act();
      desktop.advance(Millis(40));
    };
    step([&] { desktop.press(vk::lmenu); });
    for (int i = 0; i <= repeats; ++i) step([&] { desktop.press(key); });
    step([&] { desktop.release(key); });
    step([&] { desktop.release(vk::lmenu); });
    desktop.advance(Millis(500));
  }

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
