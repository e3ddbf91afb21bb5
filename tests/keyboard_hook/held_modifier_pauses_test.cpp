// Ordinary use at Windows' own timing: a user holds a modifier while the
// program types over it (an Alt remap's shortcut, the re-typing of a word,
// a paste from the clipboard history), pauses as people do, and uses the
// modifier again. Whatever the pause, the keyboard's repeat settings (a
// keyboard that does not repeat included) and the hooks' lateness, the
// modifier stays the user's until the user lets go, and no menu opens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "program_typing_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using platform::VirtualKey;

// How the keyboard repeats a held key; none: it does not (Filter Keys with
// repeat off, some remote sessions).
struct RepeatSetting {
  const char* name;
  std::optional<platform::KeyRepeat> repeat;
};

const RepeatSetting kRepeatSettings[] = {
    {"Repeat500x33", platform::KeyRepeat{Millis(500), Millis(33)}},
    {"Repeat1000x400", platform::KeyRepeat{Millis(1000), Millis(400)}},
    {"FilterKeys2000x1000", platform::KeyRepeat{Millis(2000), Millis(1000)}},
    {"NoRepeat", std::nullopt},
};

enum class Hooks { on_time, some_late };

class HeldModifierPauses : public ProgramTyping,
                           public ::testing::WithParamInterface<std::tuple<RepeatSetting, Hooks>> {
 protected:
  void use_timing() {
    const auto& [setting, hooks] = GetParam();
    sim::SessionTiming timing = windows_timing(seed_for_run(62001U));
    if (hooks == Hooks::on_time) timing.late_share_percent = 0;
    timing.auto_repeat = setting.repeat.has_value();
    if (setting.repeat) {
      timing.repeat_delay = setting.repeat->delay;
      timing.repeat_interval = setting.repeat->interval;
    }
    desktop.set_timing(timing);
  }

  // The program pastes the clipboard history's entry while the user holds on.
  void history_paste() {
    Thread paste = paste_after(Millis(0), Paste::ctrl_v);
    desktop.advance(Millis(200));
    let_pastes_finish();
    paste.join();
  }
};

struct HeldUse {
  const char* name;
  std::string text;  // in the window before
  VirtualKey modifier;
  // The user's part up to the pause, holding the modifier from some moment on.
  std::function<void()> before_pause;
  // After the pause, still holding it.
  std::string keys_after;
  std::string expected;
  std::u16string clipboard;
  // The user clicks with it held: once before the pause, once after it.
  bool clicks{false};
};

TEST_P(HeldModifierPauses, TheModifierStaysTheUsersAndNoMenuOpens) {
  use_timing();
  const std::vector<HeldUse> uses{
      {"Alt held: Alt+A, pause, Alt+C", "hello", vk::lmenu, [this] {
         hold(vk::lmenu);
         tap('A');
       }, "c", "hello",
       u"hello"},
      {"Alt held: Alt+V, pause, Alt+V", "hello ", vk::lmenu, [this] {
         hold(vk::lmenu);
         tap('V');
       }, "v", "hello ##",
       u"#"},
      {"Shift pressed during a re-typing, a capital, pause, capitals", "", vk::lshift,
       [this] {
         type_wrong_layout_word();
         desktop.advance(Millis(10));
         desktop.press(vk::lshift);
         desktop.advance(Millis(200));
         tap('A');
       },
       "sd", "привет ФЫВ", u"#"},
      {"Shift+Space ends a corrected word, pause, a capital", "", vk::lshift,
       [this] {
         type("ghbdtn");
         hold(vk::lshift);
         tap(vk::space);
       },
       "a", "привет Ф", u"#"},
      {"Ctrl pressed during a re-typing, Ctrl+S, pause, Ctrl+S", "", vk::lcontrol,
       [this] {
         type_wrong_layout_word();
         desktop.advance(Millis(10));
         desktop.press(vk::lcontrol);
         desktop.advance(Millis(200));
         tap('S');
       },
       "s", "привет ", u"#"},
      {"Ctrl pressed right after a corrected word, Ctrl+click, pause, Ctrl+S, Ctrl+click", "", vk::lcontrol,
       [this] {
         type_wrong_layout_word();
         desktop.advance(Millis(10));
         desktop.press(vk::lcontrol);
         desktop.advance(Millis(100));
         desktop.click(vk::lbutton);
       },
       "s", "привет ", u"#", true},
      {"Ctrl held over a history paste, pause, Ctrl+S", "", vk::lcontrol,
       [this] {
         hold(vk::lcontrol);
         history_paste();
       },
       "s", "#", u"#"},
      {"Shift held over a history paste, pause, a capital", "", vk::lshift,
       [this] {
         hold(vk::lshift);
         history_paste();
       },
       "a", "#A", u"#"},
  };
  for (const int pause : {300, 700, 1500, 3000}) {
    for (const HeldUse& use : uses) {
      SCOPED_TRACE(std::string(use.name) + " | pause " + std::to_string(pause) + " ms");
      sim::SimWindow& editor = desktop.open_window();
      editor.set_text(use.text);
      desktop.set_clipboard_text(u"#");
      use.before_pause();
      desktop.advance(Millis(pause));
      type(use.keys_after);
      if (use.clicks) desktop.click(vk::lbutton);
      let_go(use.modifier);
      finish();
      let_pastes_finish();
      EXPECT_EQ(editor.text(), use.expected);
      EXPECT_EQ(desktop.clipboard_text(), use.clipboard);
      EXPECT_EQ(editor.menu_activations(), 0);
      const std::vector<sim::SimClick> clicks = editor.clicks();
      EXPECT_EQ(clicks.size(), use.clicks ? 2U : 0U);
      for (const sim::SimClick& click : clicks) {
        EXPECT_TRUE(use.modifier == vk::lcontrol ? click.ctrl : use.modifier == vk::lshift ? click.shift : click.alt)
            << "a click without the modifier held";
      }
      expect_no_modifier_down();
      desktop.close_window(editor);
      desktop.advance(Millis(1000));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, HeldModifierPauses,
                         ::testing::Combine(::testing::ValuesIn(kRepeatSettings),
                                            ::testing::Values(Hooks::on_time, Hooks::some_late)),
                         [](const auto& case_info) {
                           return std::string(std::get<0>(case_info.param).name) +
                                  (std::get<1>(case_info.param) == Hooks::on_time ? "_HooksOnTime" : "_SomeHooksLate");
                         });

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
