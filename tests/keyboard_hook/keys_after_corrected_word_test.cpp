// Shortcuts pressed right after the space that ends a wrong-layout word,
// while the word is re-typed and the keys typed meanwhile wait: the user's
// Ctrl held through a Ctrl+Alt chord, Alt remaps whose keys come back in
// more than one go on a busy PC, the same keys typed by another program
// (an on-screen keyboard, a remote-control tool). At exact timing and at
// Windows' own, with hooks on time and with some late.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "program_typing_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using platform::VirtualKey;

constexpr std::uint16_t kAltScan = 0x38;
constexpr std::uint16_t kVScan = 0x2F;

enum class Pace { exact, windows_hooks_on_time, windows_some_hooks_late };
const std::array<Pace, 3> kPaces{Pace::exact, Pace::windows_hooks_on_time, Pace::windows_some_hooks_late};

const char* name_of(Pace pace) {
  switch (pace) {
    case Pace::exact: return "exact timing";
    case Pace::windows_hooks_on_time: return "Windows timing, hooks on time";
    case Pace::windows_some_hooks_late: return "Windows timing, 1 in 10 hooks late";
  }
  return "";
}

class KeysAfterCorrectedWord : public ProgramTyping {
 protected:
  void use(Pace pace, std::uint32_t seed) {
    if (pace == Pace::exact) {
      desktop.set_timing({});
      return;
    }
    sim::SessionTiming timing = windows_timing(seed);
    if (pace == Pace::windows_hooks_on_time) timing.late_share_percent = 0;
    desktop.set_timing(timing);
  }
  void end_case(sim::SimWindow& editor) {
    desktop.close_window(editor);
    desktop.set_timing({});
    desktop.advance(Millis(1000));
  }
  // Another program's key: injected with its scan code, as an on-screen
  // keyboard types, without any mark of this program.
  void inject(VirtualKey key, std::uint16_t scan, bool up) {
    const std::array<platform::InputRecord, 1> record{
        platform::KeyEvent{key, scan, up ? platform::keyeventf::keyup : 0U, 0, 0}};
    ASSERT_EQ(desktop.send_input(record).accepted, 1U);
  }
};

// Ctrl+Alt+T right after a corrected word's space, Ctrl kept down, then S:
// the keys sent again after the re-typing must not let go of the Ctrl the
// user still holds, or S is typed as a letter.
TEST_F(KeysAfterCorrectedWord, CtrlKeptThroughCtrlAltLetterStaysDown) {
  for (const Pace pace : kPaces) {
    for (const int after : {0, 10, 20, 30, 50, 80}) {
      SCOPED_TRACE(std::string(name_of(pace)) + ", Ctrl+Alt+T " + std::to_string(after) + " ms after the space's key-up");
      use(pace, seed_for_run(69101U));
      sim::SimWindow& editor = desktop.open_window();
      desktop.set_clipboard_text(u"#");
      type_wrong_layout_word();
      desktop.advance(Millis(after));
      desktop.press(vk::lcontrol);
      desktop.advance(Millis(10));
      desktop.press(vk::lmenu);
      desktop.advance(Millis(10));
      desktop.press('T');
      desktop.advance(Millis(10));
      desktop.release('T');
      desktop.advance(Millis(10));
      desktop.release(vk::lmenu);
      desktop.advance(Millis(400));
      const bool ctrl_down_before_s = (desktop.get_async_key_state(vk::control) & 0x8000U) != 0;
      tap('S');
      finish();
      let_pastes_finish();
      EXPECT_TRUE(ctrl_down_before_s) << "Ctrl up in the system before S";
      EXPECT_EQ(editor.text(), "привет ");
      EXPECT_EQ(editor.menu_activations(), 0);
      let_go(vk::lcontrol);
      finish();
      expect_no_modifier_down();
      end_case(editor);
    }
  }
}

// Alt+V, C, A and Z right after a corrected word, quick and slow: no menu
// opens, however the keys sent again come back (on a busy PC the Alt key-up
// may reach the hook late and go out on its own, after the letter under it).
TEST_F(KeysAfterCorrectedWord, AltRemapsOpenNoMenuWithSomeHooksLate) {
  struct Gaps {
    int alt_to_letter;
    int letter_held;
    int letter_to_alt_up;
  };
  const std::array<Gaps, 3> gaps{Gaps{0, 15, 10}, Gaps{10, 10, 10}, Gaps{30, 40, 30}};
  const std::uint32_t seed = seed_for_run(69201U);
  int case_number = 0;
  for (const Pace pace : {Pace::windows_hooks_on_time, Pace::windows_some_hooks_late}) {
    for (const char letter : std::string("VCAZ")) {
      for (const int after : {0, 20, 50, 120, 250, 500}) {
        for (const Gaps& gap : gaps) {
          SCOPED_TRACE(std::string(name_of(pace)) + ", " + std::to_string(after) + " ms after the space's key-up: Alt, " +
                       std::to_string(gap.alt_to_letter) + " ms, " + letter + " " + std::to_string(gap.letter_held) +
                       " ms, " + std::to_string(gap.letter_to_alt_up) + " ms, Alt up");
          use(pace, seed + static_cast<std::uint32_t>(case_number++));
          sim::SimWindow& editor = desktop.open_window();
          desktop.set_clipboard_text(u"#");
          type_wrong_layout_word();
          desktop.advance(Millis(after));
          desktop.press(vk::lmenu);
          desktop.advance(Millis(gap.alt_to_letter));
          desktop.press(static_cast<VirtualKey>(letter));
          desktop.advance(Millis(gap.letter_held));
          desktop.release(static_cast<VirtualKey>(letter));
          desktop.advance(Millis(gap.letter_to_alt_up));
          desktop.release(vk::lmenu);
          finish();
          let_pastes_finish();
          EXPECT_EQ(editor.menu_activations(), 0) << "text [" << editor.text() << "]";
          if (letter == 'V') {
            EXPECT_EQ(editor.text(), "привет #");
          }
          expect_no_modifier_down();
          end_case(editor);
        }
      }
    }
  }
}

// Alt+V typed by another program right after a corrected word: its keys
// keep their order as the hardware's do, so it pastes, and the word's
// re-typing is not lost in a menu.
TEST_F(KeysAfterCorrectedWord, AnotherProgramsAltVPastes) {
  for (const Pace pace : kPaces) {
    for (const int after : {0, 10, 20, 30, 60, 150}) {
      SCOPED_TRACE(std::string(name_of(pace)) + ", injected Alt+V " + std::to_string(after) +
                   " ms after the space's key-up");
      use(pace, seed_for_run(69301U));
      sim::SimWindow& editor = desktop.open_window();
      desktop.set_clipboard_text(u"#");
      type_wrong_layout_word();
      desktop.advance(Millis(after));
      inject(vk::lmenu, kAltScan, false);
      desktop.advance(Millis(10));
      inject('V', kVScan, false);
      desktop.advance(Millis(10));
      inject('V', kVScan, true);
      desktop.advance(Millis(10));
      inject(vk::lmenu, kAltScan, true);
      finish();
      let_pastes_finish();
      EXPECT_EQ(editor.text(), "привет #") << "menu activations=" << editor.menu_activations();
      EXPECT_EQ(editor.menu_activations(), 0);
      expect_no_modifier_down();
      end_case(editor);
    }
  }
}

// Alt+V right after a corrected word's space, then more typing within a
// quarter second: the paste was held back with the keys, and the letters
// typed after it must still land after it.
TEST_F(KeysAfterCorrectedWord, LettersAfterAHeldBackPasteLandAfterIt) {
  for (const Pace pace : kPaces) {
    for (const int after : {0, 10, 20, 30}) {
      for (const int next : {20, 60, 120, 250}) {
        SCOPED_TRACE(std::string(name_of(pace)) + ", Alt+V " + std::to_string(after) +
                     " ms after the space's key-up, \"ok\" " + std::to_string(next) + " ms on");
        use(pace, seed_for_run(69401U));
        sim::SimWindow& editor = desktop.open_window();
        desktop.set_clipboard_text(u"#");
        type_wrong_layout_word();
        desktop.advance(Millis(after));
        quick_alt_v(Millis(10));
        desktop.advance(Millis(next));
        type("ok");
        finish();
        let_pastes_finish();
        EXPECT_EQ(editor.text(), "привет #щл");
        EXPECT_EQ(editor.menu_activations(), 0);
        expect_no_modifier_down();
        end_case(editor);
      }
    }
  }
}

// Ctrl pressed right after a corrected word's space, then a click (to open
// a link, to add to a selection) while the word is re-typed: the Ctrl waits
// behind the re-typing, and the click must wait with it, or the window takes
// a plain click before the Ctrl comes.
TEST_F(KeysAfterCorrectedWord, CtrlClickKeepsItsCtrl) {
  for (const Pace pace : kPaces) {
    for (const int after : {0, 10, 30, 80}) {
      for (const int click_after : {0, 20, 60, 150, 300}) {
        SCOPED_TRACE(std::string(name_of(pace)) + ", Ctrl " + std::to_string(after) +
                     " ms after the space's key-up, a click " + std::to_string(click_after) + " ms on");
        use(pace, seed_for_run(69501U));
        sim::SimWindow& editor = desktop.open_window();
        type_wrong_layout_word();
        desktop.advance(Millis(after));
        desktop.press(vk::lcontrol);
        desktop.advance(Millis(click_after));
        desktop.click(vk::lbutton);
        desktop.advance(Millis(40));
        let_go(vk::lcontrol);
        finish();
        let_pastes_finish();
        const std::vector<sim::SimClick> clicks = editor.clicks();
        ASSERT_EQ(clicks.size(), 1U) << "text [" << editor.text() << "]";
        EXPECT_TRUE(clicks.front().ctrl) << "a plain click; text [" << editor.text() << "]";
        EXPECT_EQ(editor.text(), "привет ");
        expect_no_modifier_down();
        end_case(editor);
      }
    }
  }
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
