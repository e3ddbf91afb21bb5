// The program's own typing (pastes of dictation and AI results, remapped
// shortcuts) and the re-typing on one ordered path, and the one record of the
// keys the user holds, on the simulated session with the remaps, the failsafe
// and the key injector wired as the program wires them. The user's key-ups
// that no hook sees (the lock screen, a consent prompt, an elevated window in
// front) must never leave a letter turned into a shortcut or a key down.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/file_read.h"
#include "program_typing_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using platform::VirtualKey;

// A paste 0-100 ms after the space that ends a wrong-layout word: the word is
// re-typed first and the paste lands after it, whole; no Ctrl stays down, so
// the keys typed next are text.
TEST_F(ProgramTyping, APasteRightAfterAWordLandsAfterItsReTypingAndLeavesNoKeyDown) {
  const std::uint32_t seed = seed_for_run(43001U);
  std::mt19937 random(seed);
  std::vector<int> delays{0, 10, 30, 60, 80, 100};
  for (int i = 0; i < 6; ++i) delays.push_back(std::uniform_int_distribution<int>(0, 100)(random));
  for (const Paste how : {Paste::ctrl_v, Paste::unicode_text}) {
    for (const int delay : delays) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", paste " + (how == Paste::ctrl_v ? "Ctrl+V" : "as text") +
                   " " + std::to_string(delay) + " ms after the space");
      sim::SimWindow& editor = desktop.open_window();
      desktop.set_clipboard_text(u"XYZ");
      type("ghbdtn");
      desktop.press(vk::space);
      Thread paste = paste_after(Millis(delay), how);
      desktop.advance(Millis(20));
      desktop.release(vk::space);
      finish();
      let_pastes_finish();
      paste.join();
      EXPECT_EQ(editor.text(), "привет XYZ");
      expect_no_modifier_down();
      desktop.advance(Millis(2000));
      type("123");
      finish();
      EXPECT_EQ(editor.text(), "привет XYZ123");
      EXPECT_EQ(desktop.clipboard_text(), u"XYZ");
      expect_no_modifier_down();
      desktop.close_window(editor);
    }
  }
}

// Alt+V right after the space that ends a wrong-layout word: the keys wait
// for the re-typing and go out again after it, and the window must not see
// Alt pressed and let go alone (on Windows that enters the menu bar, which
// then takes the paste and the next letters), at Windows' timing too.
TEST_F(ProgramTyping, AnAltRemapRightAfterACorrectedWordKeepsTheMenuClosed) {
  for (const Timing timing : {Timing::exact, Timing::windows}) {
    for (int after = 0; after <= 150; after += 5) {
      SCOPED_TRACE(std::string(timing == Timing::windows ? "Windows timing, " : "") + "Alt+V " +
                   std::to_string(after) + " ms after the space");
      if (timing == Timing::windows) {
        sim::SessionTiming windows = windows_timing(1);
        windows.late_share_percent = 0;
        desktop.set_timing(windows);
      }
      sim::SimWindow& editor = desktop.open_window();
      desktop.set_clipboard_text(u"#");
      type("ghbdtn");
      desktop.press(vk::space);
      desktop.advance(Millis(after));
      quick_alt_v(Millis(10));
      if (after < 20) desktop.advance(Millis(20 - after));
      desktop.release(vk::space);
      finish();
      let_pastes_finish();
      EXPECT_EQ(editor.text(), "привет #") << "menu activations=" << editor.menu_activations();
      EXPECT_EQ(editor.menu_activations(), 0);
      expect_no_modifier_down();
      desktop.close_window(editor);
      desktop.set_timing({});
      desktop.advance(Millis(1000));
    }
  }
}

// Alt+V remapped to Ctrl+V, then the Alt key-up goes by unseen: the letters
// typed after it are letters, not Ctrl+F, Ctrl+A, Ctrl+X.
TEST_F(ProgramTyping, AnAltKeyUpMissedAfterAnAltRemapLeavesLettersLetters) {
  apply([](config::GeneralConfig& g) { g.auto_layout_switch_enabled = false; });
  for (const int after : {200, 5000}) {
    SCOPED_TRACE(std::to_string(after) + " ms after the missed key-up");
    sim::SimWindow& editor = desktop.open_window();
    editor.set_text("hello ");
    desktop.set_clipboard_text(u"#");
    hold(vk::lmenu);
    tap('V');
    desktop.advance(Millis(120));
    desktop.release_unseen(vk::lmenu);
    desktop.advance(Millis(after));
    type("fax");
    finish();
    EXPECT_EQ(editor.text(), "hello #fax");
    EXPECT_EQ(desktop.clipboard_text(), u"#");
    expect_no_modifier_down();
    desktop.close_window(editor);
  }
}

// The same hook still serves shortcuts under one Alt held over them.
TEST_F(ProgramTyping, AltHeldOverSeveralRemapsStillMakesEachAShortcut) {
  apply([](config::GeneralConfig& g) { g.auto_layout_switch_enabled = false; });
  sim::SimWindow& editor = desktop.open_window();
  editor.set_text("abc");
  desktop.set_clipboard_text(u"");
  hold(vk::lmenu);
  for (const char c : std::string("axvv")) tap(key_of(c));
  let_go(vk::lmenu);
  finish();
  EXPECT_EQ(editor.text(), "abcabc");
  expect_no_modifier_down();
}

// A program paste asked for while an Alt remap types its shortcut takes its
// turn right after it: the mark the remap sends when its shortcut is done
// must not let go of the paste's Ctrl, or its V is typed as a letter.
TEST_F(ProgramTyping, APasteRightAfterAnAltRemapIsAPasteToo) {
  apply([](config::GeneralConfig& g) { g.auto_layout_switch_enabled = false; });
  for (int delay = 0; delay <= 60; delay += 4) {
    SCOPED_TRACE(std::to_string(delay) + " ms after the remap");
    sim::SimWindow& editor = desktop.open_window();
    desktop.set_clipboard_text(u"#");
    desktop.press(vk::lmenu);
    desktop.press('V');
    Thread paste = paste_after(Millis(delay), Paste::ctrl_v);
    desktop.release('V');
    desktop.release(vk::lmenu);
    finish();
    let_pastes_finish();
    paste.join();
    EXPECT_EQ(editor.text(), "##");
    EXPECT_EQ(editor.menu_activations(), 0);
    expect_no_modifier_down();
    desktop.close_window(editor);
  }
}

// On a busy PC the system offers a key to the hooks late, up to its hook
// time-out, after it counted it as the session's last input. A key that late
// is the user's, not input gone by unseen: a modifier the user holds over
// remaps, a paste or a re-typing stays held, whatever the lateness.
TEST_F(ProgramTyping, AModifierHeldOverTheProgramsTypingStaysHeldWhenKeysReachTheHooksLate) {
  struct Case {
    const char* name;
    VirtualKey modifier;
    std::string before;  // typed first, as keys
    std::string text;    // in the window before
    std::string keys;    // tapped under the modifier
    std::string expected;
    std::u16string clipboard;
  };
  const std::vector<Case> cases{
      {"Alt held: Alt+A, Alt+C", vk::lmenu, "", "hello", "ac", "hello", u"hello"},
      {"Alt held: Alt+V, Alt+V", vk::lmenu, "", "hello ", "vv", "hello ##", u"#"},
      {"Ctrl held: Ctrl+S, Ctrl+S", vk::lcontrol, "ghbdtn ", "", "ss", "привет ", u"#"},
  };
  for (const int late : {0, 20, 40, 60, 100, 150, 200, 290}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("late " + std::to_string(late) + " ms | " + c.name);
      sim::SessionTiming timing = sim::SessionTiming::windows(Millis(late));
      timing.late_share_percent = late > 0 ? 100 : 0;
      timing.late_min = Millis(late);
      desktop.set_timing(timing);
      sim::SimWindow& editor = desktop.open_window();
      editor.set_text(c.text);
      desktop.set_clipboard_text(u"#");
      const Millis gap(late + 40);
      const auto key = [&](VirtualKey k, bool down) {
        if (down) {
          desktop.press(k);
        } else {
          desktop.release(k);
        }
        desktop.advance(gap);
      };
      for (const char ch : c.before) {
        key(key_of(ch), true);
        key(key_of(ch), false);
      }
      key(c.modifier, true);
      for (const char ch : c.keys) {
        key(key_of(ch), true);
        key(key_of(ch), false);
      }
      key(c.modifier, false);
      finish();
      EXPECT_EQ(editor.text(), c.expected);
      EXPECT_EQ(desktop.clipboard_text(), c.clipboard);
      expect_no_modifier_down();
      desktop.close_window(editor);
      desktop.set_timing({});
      desktop.advance(Millis(1000));
    }
  }
}

// Input goes by unseen a moment before the user presses a modifier (a key
// another program's hook swallowed, a click on the secure desktop): the
// modifier pressed after it is the user's, and stays held while the program
// lets go of it and presses it again for the user's shortcuts.
TEST_F(ProgramTyping, AModifierPressedAfterInputWentByUnseenIsTheUsers) {
  for (const int unseen_before : {100, 50, 20}) {
    SCOPED_TRACE("unseen input " + std::to_string(unseen_before) + " ms before Alt is pressed");
    apply([](config::GeneralConfig& g) { g.auto_layout_switch_enabled = false; });
    sim::SimWindow& editor = desktop.open_window();
    editor.set_text("hello ");
    desktop.set_clipboard_text(u"#");
    desktop.release_unseen(vk::f12);
    desktop.advance(Millis(unseen_before));
    hold(vk::lmenu);
    tap('V');
    tap('V');
    let_go(vk::lmenu);
    finish();
    EXPECT_EQ(editor.text(), "hello ##");
    expect_no_modifier_down();
    desktop.close_window(editor);
    desktop.advance(Millis(1000));
  }
  // The space of a wrong-layout word, the unseen input 0 to 300 ms before
  // it, Ctrl a moment after it: Ctrl+S, twice, stays a shortcut.
  for (const Timing timing : {Timing::exact, Timing::windows}) {
    for (const int unseen_before : {0, 10, 20, 50, 100, 200, 300}) {
      for (const int pressed_after : {10, 30}) {
        SCOPED_TRACE(std::string(timing == Timing::windows ? "Windows timing, " : "") + "unseen input " +
                     std::to_string(unseen_before) + " ms before the space of a re-typed word, Ctrl pressed " +
                     std::to_string(pressed_after) + " ms after it");
        if (timing == Timing::windows) {
          sim::SessionTiming windows = windows_timing(1);
          windows.late_share_percent = 0;
          desktop.set_timing(windows);
        }
        apply([](config::GeneralConfig&) {});
        sim::SimWindow& editor = desktop.open_window();
        desktop.set_clipboard_text(u"#");
        type("ghbdtn");
        desktop.release_unseen(vk::f12);
        desktop.advance(Millis(unseen_before));
        desktop.press(vk::space);
        desktop.advance(Millis(pressed_after));
        desktop.press(vk::lcontrol);
        desktop.advance(Millis(40));
        desktop.release(vk::space);
        tap('S');
        tap('S');
        let_go(vk::lcontrol);
        finish();
        EXPECT_EQ(editor.text(), "привет ");
        EXPECT_EQ(editor.menu_activations(), 0);
        expect_no_modifier_down();
        desktop.close_window(editor);
        desktop.set_timing({});
        desktop.advance(Millis(1000));
      }
    }
  }
}

// A key the user holds on after a remap's shortcut or the program's paste:
// the failsafe looks closely only right after the program's keys, then at
// its usual pace (one pass each 35 ms) for as long as the key stays held,
// not 250 times a second.
TEST_F(ProgramTyping, TheFailsafeLooksAtItsUsualPaceWhileAKeyStaysHeldAfterTheProgramTyped) {
  apply([](config::GeneralConfig& g) { g.auto_layout_switch_enabled = false; });
  for (const bool remap : {true, false}) {
    SCOPED_TRACE(remap ? "Alt held after Alt+V" : "Shift held over a paste");
    sim::SimWindow& editor = desktop.open_window();
    desktop.set_clipboard_text(u"#");
    hold(remap ? vk::lmenu : vk::lshift);
    if (remap) {
      tap('V');
    } else {
      Thread paste = paste_after(Millis(0), Paste::ctrl_v);
      desktop.advance(Millis(200));
      let_pastes_finish();
      paste.join();
    }
    desktop.advance(Millis(500));
    const std::uint64_t before = last_input.reads();
    desktop.advance(Millis(10000));
    const std::uint64_t passes = last_input.reads() - before;
    std::cout << "passes in 10 s while the key stays held: " << passes << "\n";
    EXPECT_LE(passes, 10000U / 35U + 1U);
    let_go(remap ? vk::lmenu : vk::lshift);
    finish();
    EXPECT_EQ(editor.text(), "#");
    expect_no_modifier_down();
    desktop.close_window(editor);
  }
}

// While the hook owns the Win key (the system refused Win+C), a Win key-up
// the hook misses must not leave Win held for the keys that follow.
TEST_F(ProgramTyping, AWinKeyUpMissedWhileTheHookOwnsWinLeavesKeysAsTyped) {
  apply([](config::GeneralConfig& g) { g.auto_layout_switch_enabled = false; });
  remaps.set_clipboard_hotkey_registered(false);
  sim::SimWindow& editor = desktop.open_window();
  hold(vk::lwin);
  desktop.advance(Millis(100));
  desktop.release_unseen(vk::lwin);
  desktop.advance(Millis(200));
  type("a\tc");
  finish();
  EXPECT_EQ(editor.text(), "a\tc");
  EXPECT_EQ(history_opened.load(), 0);
  expect_no_modifier_down();
  // Win+C itself still opens the history.
  hold(vk::lwin);
  tap('C');
  let_go(vk::lwin);
  finish();
  EXPECT_EQ(history_opened.load(), 1);
  EXPECT_EQ(editor.text(), "a\tc");
}

// Shift held as a word is re-typed, its key-up missed meanwhile: the keys
// typed under it keep their Shift, and no Shift is left down afterwards.
TEST_F(ProgramTyping, AShiftKeyUpMissedDuringAReTypingLeavesNoShiftDown) {
  sim::SimWindow& editor = desktop.open_window();
  type("ghbdtn");
  desktop.press(vk::space);
  desktop.release(vk::space);
  desktop.press(vk::lshift);
  desktop.advance(Millis(10));
  desktop.press('J');
  desktop.release('J');
  desktop.press('K');
  desktop.release('K');
  // While the re-typing waits for its text to settle.
  desktop.advance(Millis(150));
  desktop.release_unseen(vk::lshift);
  finish();
  EXPECT_EQ(editor.text(), "привет ОЛ");
  desktop.advance(Millis(5000));
  expect_no_modifier_down();
  type("f");
  finish();
  EXPECT_EQ(editor.text(), "привет ОЛа");
}

// What the program types while the user holds a modifier.
enum class ProgramTypes { re_typing, alt_remap, paste };

struct MissedKeyUpRow {
  const char* name;
  ProgramTypes what;
  VirtualKey modifier;
  // When the user presses it, from the moment the program's typing is asked
  // for (a negative time: before).
  int pressed_at;
  // The busy PC's draw of late events, for Windows' timing; 0: the next seed.
  std::uint32_t seed{0};
};


class MissedKeyUpSweep : public ProgramTyping,
                         public ::testing::WithParamInterface<std::tuple<MissedKeyUpRow, Timing>> {
 protected:
  struct Step {
    int at;
    VirtualKey key;
    enum Kind { press, release, release_unseen } kind;
  };

  // Plays the user's part around the program's typing, which is asked for at
  // 0: the modifier goes down at `pressed_at` and up at `released_at`, seen
  // by the hooks or not. Returns when the program last typed, from 0, and
  // adds to `hooked` each moment at which a hook saw the user or the
  // program type before the user let go.
  int play(const MissedKeyUpRow& row, int released_at, bool seen, sim::SimWindow& editor, std::set<int>& hooked) {
    std::vector<Step> steps;
    Thread paste;
    if (row.what == ProgramTypes::re_typing) {
      type("ghbdtn");
      steps.push_back({0, vk::space, Step::press});
      steps.push_back({20, vk::space, Step::release});
    } else {
      editor.set_text("hello ");
      if (row.what == ProgramTypes::alt_remap) {
        if (row.modifier != vk::lmenu) steps.push_back({-40, vk::lmenu, Step::press});
        steps.push_back({0, 'V', Step::press});
        steps.push_back({20, 'V', Step::release});
        if (row.modifier != vk::lmenu) steps.push_back({60, vk::lmenu, Step::release});
      }
    }
    steps.push_back({row.pressed_at, row.modifier, Step::press});
    steps.push_back({released_at, row.modifier, seen ? Step::release : Step::release_unseen});
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    for (const Step& step : steps) {
      if (step.at < released_at) hooked.insert(step.at);
    }

    desktop.clear_send_input_calls();
    const int first = std::min(steps.front().at, 0);
    const Millis start = time.monotonic() - Millis(first);
    bool paste_asked = row.what != ProgramTypes::paste;
    for (const Step& step : steps) {
      if (!paste_asked && step.at >= 0) {
        desktop.advance(start - time.monotonic());
        paste = paste_after(Millis(0), Paste::ctrl_v);
        paste_asked = true;
      }
      desktop.advance(start + Millis(step.at) - time.monotonic());
      if (step.kind == Step::press) {
        desktop.press(step.key);
      } else if (step.kind == Step::release) {
        desktop.release(step.key);
      } else {
        desktop.release_unseen(step.key);
      }
    }
    if (!paste_asked) {
      desktop.advance(start - time.monotonic());
      paste = paste_after(Millis(0), Paste::ctrl_v);
    }
    // Long enough for the typing, the failsafe's findings and its release
    // of a stuck key.
    desktop.advance(Millis(std::max(released_at, 0) + 1000));
    let_pastes_finish();
    paste.join();
    // What the program typed before the user let go.
    Millis last = start;
    for (const auto& call : desktop.send_input_calls()) {
      if (call.at >= start + Millis(released_at)) continue;
      last = std::max(last, call.at);
      hooked.insert(static_cast<int>((call.at - start).count()));
    }
    return static_cast<int>((last - start).count());
  }
};

// The user lets go of a modifier where no hook sees it (the lock screen, a
// consent prompt, an elevated window in front), at any moment from its
// press until well after the program's typing: no modifier is left down,
// and the letters typed next are letters, not shortcuts. Left out are the
// key-ups nothing the session gives tells from the events around them:
// counted in the same tick of its clock as an event a hook saw (at Windows'
// 15.6 ms ticks, much of the program's typing; on a busy PC also keys
// counted late behind late hooks), or within a tick of a hook that ran late
// for the user's previous key. The key then stays the user's until a key-up
// is seen, as the README says.
TEST_P(MissedKeyUpSweep, LeavesNoModifierDownAndLettersLetters) {
  const MissedKeyUpRow& row = std::get<0>(GetParam());
  std::optional<::testing::ScopedTrace> seed_trace;
  if (std::get<1>(GetParam()) == Timing::windows) {
    const std::uint32_t seed = row.seed != 0 ? row.seed : seed_for_run(43003U);
    seed_trace.emplace(__FILE__, __LINE__, "seed " + std::to_string(seed));
    desktop.set_timing(windows_timing(seed));
  }
  // When the program's typing ends with the key held to its end.
  int typing_ends = 0;
  std::set<int> hooked;
  {
    sim::SimWindow& editor = desktop.open_window();
    desktop.set_clipboard_text(u"#");
    typing_ends = play(row, 2000, true, editor, hooked);
    desktop.close_window(editor);
  }
  ASSERT_GT(typing_ends, 0) << "the program typed nothing";
  int looked_at = 0;
  int indistinct = 0;
  for (int missed = row.pressed_at; missed <= typing_ends + 100; missed += 5) {
    if (hooked.contains(missed)) continue;
    ++looked_at;
    SCOPED_TRACE("key-up missed " + std::to_string(missed) + " ms after the program's typing was asked for (it ends at " +
                 std::to_string(typing_ends) + ")");
    sim::SimWindow& editor = desktop.open_window();
    desktop.set_clipboard_text(u"#");
    std::set<int> ignored;
    (void)play(row, missed, false, editor, ignored);
    if (desktop.unseen_input_indistinct()) {
      ++indistinct;
      desktop.close_window(editor);
      desktop.release(row.modifier);
      desktop.advance(Millis(500));
      continue;
    }
    expect_no_modifier_down();
    const std::string before = editor.text();
    type("ax");
    // On a busy PC each key may reach the window a hook time-out late.
    finish();
    const std::string after = editor.text();
    EXPECT_TRUE(after == before + "ax" || after == before + "фч") << "before [" << before << "] after [" << after << "]";
    EXPECT_EQ(desktop.clipboard_text(), u"#");
    EXPECT_EQ(editor.menu_activations(), 0);
    expect_no_modifier_down();
    desktop.close_window(editor);
    desktop.advance(Millis(500));
  }
  std::cout << "key-ups missed at " << looked_at << " moments, " << indistinct
            << " of them indistinct from the events around them\n";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MissedKeyUpSweep,
    ::testing::Combine(::testing::Values(MissedKeyUpRow{"ShiftDuringAReTyping", ProgramTypes::re_typing, vk::lshift, 10},
                      MissedKeyUpRow{"ShiftHeldOverAReTyping", ProgramTypes::re_typing, vk::lshift, -30},
                      MissedKeyUpRow{"CtrlDuringAReTyping", ProgramTypes::re_typing, vk::lcontrol, 10},
                      MissedKeyUpRow{"AltDuringAReTyping", ProgramTypes::re_typing, vk::lmenu, 10},
                      MissedKeyUpRow{"AltOfAnAltRemap", ProgramTypes::alt_remap, vk::lmenu, -40},
                      MissedKeyUpRow{"ShiftDuringAnAltRemap", ProgramTypes::alt_remap, vk::lshift, 10},
                      MissedKeyUpRow{"CtrlDuringAnAltRemap", ProgramTypes::alt_remap, vk::lcontrol, 10},
                      MissedKeyUpRow{"ShiftDuringAPaste", ProgramTypes::paste, vk::lshift, 10},
                      MissedKeyUpRow{"CtrlHeldOverAPaste", ProgramTypes::paste, vk::lcontrol, -30},
                      MissedKeyUpRow{"CtrlDuringAPaste", ProgramTypes::paste, vk::lcontrol, 10},
                      MissedKeyUpRow{"AltDuringAPaste", ProgramTypes::paste, vk::lmenu, 10}),
                       ::testing::Values(Timing::exact, Timing::windows)),
    [](const auto& case_info) {
      return std::string(std::get<0>(case_info.param).name) +
             (std::get<1>(case_info.param) == Timing::windows ? "_WindowsTiming" : "");
    });

// Seeds whose late events count the key-up in the same tick as late keys
// around it at some moments and alone at others.
INSTANTIATE_TEST_SUITE_P(
    BusyPcSeeds, MissedKeyUpSweep,
    ::testing::Values(std::tuple{MissedKeyUpRow{"ShiftDuringAReTyping", ProgramTypes::re_typing, vk::lshift, 10, 1262529}, Timing::windows},
                      std::tuple{MissedKeyUpRow{"ShiftDuringAReTyping", ProgramTypes::re_typing, vk::lshift, 10, 1785183}, Timing::windows},
                      std::tuple{MissedKeyUpRow{"CtrlDuringAReTyping", ProgramTypes::re_typing, vk::lcontrol, 10, 3353145}, Timing::windows},
                      std::tuple{MissedKeyUpRow{"AltDuringAReTyping", ProgramTypes::re_typing, vk::lmenu, 10, 122193}, Timing::windows}),
    [](const auto& case_info) {
      const MissedKeyUpRow& row = std::get<0>(case_info.param);
      return std::string(row.name) + "_Seed" + std::to_string(row.seed);
    });

// A busy PC where every event reaches the hooks late, the user typing on
// at a steady pace while the program types in its turns: each paste lands
// once and whole, no word loses, doubles or swaps a letter, no shortcut
// fires that the user did not ask for, and no modifier stays down.
struct BusyPcRow {
  std::string name;
  Millis late;
  // The program pastes after these words (Ctrl+V from a worker, 0 ms after
  // the word's space is pressed); the user presses Alt+V after these.
  std::vector<int> pastes_after;
  std::vector<int> alt_v_after;
};

class BusyPcTyping : public ProgramTyping, public ::testing::WithParamInterface<BusyPcRow> {};

TEST_P(BusyPcTyping, EveryKeyAndEveryPasteLandsOnceAndInOrder) {
  const BusyPcRow& row = GetParam();
  sim::SessionTiming timing = windows_timing(1);
  timing.late_share_percent = 100;
  timing.late_min = row.late;
  timing.late_max = row.late;
  desktop.set_timing(timing);
  sim::SimWindow& editor = desktop.open_window();
  desktop.set_clipboard_text(u"#");
  const std::vector<std::pair<std::string, std::string>> words{
      {"ghbdtn", "привет"}, {"vbh", "мир"}, {"hello", "hello"}, {"rfr", "как"}, {"testing", "testing"},
      {"ghbdtn", "привет"}, {"world", "world"}, {"vbh", "мир"}};
  std::vector<std::string> meant;
  std::vector<std::string> keys_of;
  std::vector<Thread> pasting;
  int pastes = 0;
  for (int i = 0; i < static_cast<int>(words.size()); ++i) {
    const auto& [keys, word] = words[static_cast<std::size_t>(i)];
    meant.push_back(word);
    keys_of.push_back(keys);
    for (const char c : keys) {
      desktop.press(key_of(c));
      desktop.advance(Millis(25));
      desktop.release(key_of(c));
      desktop.advance(Millis(25));
    }
    desktop.press(vk::space);
    if (std::ranges::find(row.pastes_after, i) != row.pastes_after.end()) {
      pasting.push_back(paste_after(Millis(0), Paste::ctrl_v));
      ++pastes;
    }
    desktop.advance(Millis(25));
    desktop.release(vk::space);
    desktop.advance(Millis(25));
    if (std::ranges::find(row.alt_v_after, i) != row.alt_v_after.end()) {
      quick_alt_v(Millis(10));
      desktop.advance(Millis(10));
      ++pastes;
    }
  }
  finish();
  let_pastes_finish();
  for (Thread& thread : pasting) thread.join();
  finish();

  expect_every_word_kept(editor.text(), meant, keys_of, pastes);
  EXPECT_EQ(desktop.clipboard_text(), u"#");
  EXPECT_EQ(editor.menu_activations(), 0);
  EXPECT_FALSE(read_file(log.paths().errors).value_or("").contains("did not settle")) << "a paste went ahead among the user's held keys";
  expect_no_modifier_down();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BusyPcTyping,
    ::testing::Values(BusyPcRow{"PastesWhileTheUserTypesOn", Millis(60), {0, 2, 4, 6}, {}},
                      BusyPcRow{"PastesWhileTheUserTypesOnVeryLate", Millis(200), {0, 2, 4, 6}, {}},
                      BusyPcRow{"AltRemapsAfterEveryWord", Millis(30), {}, {0, 1, 2, 3, 4, 5, 6}},
                      BusyPcRow{"AltRemapsAfterEveryWordVeryLate", Millis(250), {}, {0, 1, 2, 3, 4, 5, 6}},
                      BusyPcRow{"PastesAndAltRemapsAfterTheSameWords", Millis(120), {0, 3, 5}, {0, 2, 5}},
                      BusyPcRow{"PastesBetweenAltRemaps", Millis(150), {1, 5}, {0, 2, 4, 6}}),
    [](const auto& row) { return row.param.name; });

// A key a rule types itself in the middle of a word (Ctrl+Win+Tab tapped
// types Tab) changes the text at the caret: the letters before it and after
// it are two words, neither re-typed over the Tab.
TEST_F(ProgramTyping, AKeyARuleTypesInTheMiddleOfAWordEndsTheWord) {
  sim::SimWindow& editor = desktop.open_window();
  type("ghb");
  hold(vk::lcontrol);
  hold(vk::lwin);
  tap(vk::tab);
  let_go(vk::lwin);
  let_go(vk::lcontrol);
  type("dtn ");
  finish();
  EXPECT_EQ(editor.text(), "ghb\tdtn ");
  expect_no_modifier_down();
}

// The program's turn may type only modifiers (a Ctrl tap that keeps the
// menu bar shut after an Alt remap, modifiers let go of): the text at the
// caret is as it was, and the word the user is typing goes on.
TEST_F(ProgramTyping, ATurnThatTypesOnlyModifiersKeepsTheWordBeingTyped) {
  sim::SimWindow& editor = desktop.open_window();
  type("ghb");
  auto tapping = time.spawn({.name = "menu"}, [this] { injector.suppress_alt_menu(); });
  ASSERT_TRUE(tapping.has_value());
  desktop.advance(Millis(100));
  tapping->join();
  type("dtn ");
  finish();
  EXPECT_EQ(editor.text(), "привет ");
  expect_no_modifier_down();
}

// A typist at random speed mixes wrong-layout words, Alt+V remaps and the
// program's pastes (a dictated phrase as Ctrl+V, an AI result as text) at
// random moments, over virtual time. Every key arrives once and in order,
// every paste lands once and whole, words with no paste inside are what the
// typist meant, words a paste landed in hold their letters once each and in
// order, no shortcut fires that the typist did not ask for, and no modifier
// is down afterwards. Each run takes the next seed.
class RandomProgramTyping : public ProgramTyping, public ::testing::WithParamInterface<Timing> {};

TEST_P(RandomProgramTyping, RemapsReTypingsAndPastesKeepTheText) {
  struct Word {
    std::string keys;
    std::string meant;
  };
  const std::vector<Word> words{{"hello", "hello"}, {"world", "world"}, {"ghbdtn", "привет"},
                                {"vbh", "мир"},     {"rfr", "как"},     {"testing", "testing"}};
  const std::uint32_t seed = seed_for_run(GetParam() == Timing::windows ? 43004U : 43002U);
  SCOPED_TRACE("seed " + std::to_string(seed));
  if (GetParam() == Timing::windows) desktop.set_timing(windows_timing(seed));
  std::mt19937 random(seed);
  const auto roll = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

  sim::SimWindow& editor = desktop.open_window();
  desktop.set_clipboard_text(u"#");
  std::vector<std::string> meant;
  std::vector<std::string> keys_of;
  std::string story;  // what the typist and the program did, for a failure message
  int pastes = 0;
  std::vector<Thread> pasting;
  for (int i = 0; i < 24; ++i) {
    const Word& word = words[static_cast<std::size_t>(roll(0, static_cast<int>(words.size()) - 1))];
    meant.push_back(word.meant);
    keys_of.push_back(word.keys);
    story += word.keys + "_";
    for (const char c : word.keys + " ") {
      desktop.advance(Millis(roll(0, 3) == 0 ? 0 : roll(1, 60)));
      desktop.press(key_of(c));
      desktop.advance(Millis(roll(0, 20)));
      desktop.release(key_of(c));
    }
    const int what = roll(0, 9);
    if (what < 3) {
      // The program pastes a moment after the word ended (0-100 ms).
      const int after = roll(0, 100);
      const Paste how = roll(0, 1) == 0 ? Paste::ctrl_v : Paste::unicode_text;
      story += "[" + std::string(how == Paste::ctrl_v ? "ctrl+v" : "text") + " after " + std::to_string(after) + "]";
      pasting.push_back(paste_after(Millis(after), how, "#"));
      ++pastes;
    } else if (what < 5) {
      // The typist pastes with Alt+V.
      desktop.advance(Millis(roll(0, 100)));
      desktop.press(vk::lmenu);
      desktop.advance(Millis(roll(0, 40)));
      desktop.press('V');
      desktop.advance(Millis(roll(0, 30)));
      desktop.release('V');
      desktop.advance(Millis(roll(0, 40)));
      desktop.release(vk::lmenu);
      story += "[alt+v]";
      ++pastes;
    }
  }
  finish();
  let_pastes_finish();
  for (Thread& thread : pasting) thread.join();
  finish();

  SCOPED_TRACE(story);
  expect_every_word_kept(editor.text(), meant, keys_of, pastes);
  EXPECT_EQ(desktop.clipboard_text(), u"#");
  EXPECT_EQ(editor.menu_activations(), 0);
  EXPECT_FALSE(engine.replacement_active());
  expect_no_modifier_down();
}

INSTANTIATE_TEST_SUITE_P(Timings, RandomProgramTyping, ::testing::Values(Timing::exact, Timing::windows),
                         [](const auto& case_info) { return case_info.param == Timing::windows ? "WindowsTiming" : "Exact"; });

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
