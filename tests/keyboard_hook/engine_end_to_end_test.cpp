// Typing on the simulated session through the real hook and engine.
#include <gtest/gtest.h>

#include "autoswitch/language.h"
#include "hook_engine_fixture.h"
#include "input/own_input_markers.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using sim::en_us_layout;
using sim::ru_ru_layout;

constexpr std::uint32_t kUp = platform::keyeventf::keyup;

TEST_F(HookEngineTest, WordTypedInTheWrongLayoutIsRetypedAndTheLayoutSwitched) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(type_into_new_window("ghbdtn "));
  finish();
  EXPECT_EQ(editor.text(), "привет ");
  EXPECT_EQ(editor.layout(), ru_ru_layout);
  // The space was held back, so only the word is erased.
  EXPECT_EQ(injected_count(vk::back, 0), 6U);
  EXPECT_EQ(injected_count(vk::back, kUp), 6U);
  for (const auto& key : injected()) {
    if (key.vk == vk::back || key.vk == 'G') {
      EXPECT_EQ(key.extra_info, std::uint64_t{input::AUTOSWITCH_INPUT_MARKER});
    }
  }
  EXPECT_EQ(desktop.beeps(), std::vector<std::uint32_t>{0x40});
  EXPECT_EQ(tracked(), std::vector<std::string>{"layout_switch_success"});
  const autoswitch::LastCommitInfo last = engine.last_commit();
  EXPECT_EQ(last.record, (autoswitch::CommitRecord{"привет", "ghbdtn", "ru", "en", " ", true}));
  EXPECT_EQ(last.foreground_window, editor.hwnd());
  EXPECT_FALSE(engine.replacement_active());
}

TEST_F(HookEngineTest, WordInTheRightLayoutStaysWithoutInjection) {
  sim::SimWindow& editor = desktop.open_window();
  // The first key shows the hook the new window, and the worker looks up its
  // process meanwhile; until it knows it, a word's end waits for the worker's
  // judgement and the space comes back as a replay. Once it knows, a kept
  // word costs no injection at all.
  ASSERT_TRUE(desktop.type("hello"));
  desktop.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(desktop.type(" "));
  finish();
  EXPECT_EQ(editor.text(), "hello ");
  EXPECT_TRUE(desktop.send_input_calls().empty());
  EXPECT_TRUE(tracked().empty());
  EXPECT_EQ(engine.last_commit().record, (autoswitch::CommitRecord{"hello", "руддщ", "en", "ru", " ", true}));
}

struct TypingRow {
  std::string name;
  platform::Hkl layout;
  std::string keys;
  std::string text;
  platform::Hkl layout_after;
  bool switched;
};

class TypingTable : public HookEngineTest, public ::testing::WithParamInterface<TypingRow> {};

TEST_P(TypingTable, TypesAndReads) {
  const TypingRow& row = GetParam();
  sim::SimWindow& editor = desktop.open_window({.layout = row.layout});
  ASSERT_TRUE(type_into_new_window(row.keys));
  finish();
  EXPECT_EQ(editor.text(), row.text);
  EXPECT_EQ(editor.layout(), row.layout_after);
  EXPECT_EQ(tracked().size(), row.switched ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TypingTable,
    ::testing::Values(
        TypingRow{"EnglishTypedInRussian", ru_ru_layout, "hello ", "hello ", en_us_layout, true},
        TypingRow{"TwoLetterRule", en_us_layout, "yt ", "не ", ru_ru_layout, true},
        TypingRow{"ShellWordStays", en_us_layout, "ls ", "ls ", en_us_layout, false},
        TypingRow{"AccidentalShift", en_us_layout, "THe ", "The ", en_us_layout, false},
        TypingRow{"ZheBecomesColon", ru_ru_layout, "Ghbvth: ", "Пример: ", ru_ru_layout, false},
        TypingRow{"EnterReplayedAfterRetyping", en_us_layout, "ghbdtn\n", "привет\n", ru_ru_layout, true},
        TypingRow{"EnterAfterAKeptWordReplayedAtOnce", en_us_layout, "hello\nworld\n", "hello\nworld\n",
                  en_us_layout, false},
        TypingRow{"KeysTypedDuringRetypingAreReplayedAndJudged", en_us_layout, "ghbdtn rfr ", "привет как ",
                  ru_ru_layout, true},
        TypingRow{"TrailingSlashIsTypedAtItsKey", en_us_layout, "ghbdtn/ ", "привет. ", ru_ru_layout, true},
        TypingRow{"LongWordStays", en_us_layout, "ghbdtnghbdtnghbdtnghbdtnf ", "ghbdtnghbdtnghbdtnghbdtnf ",
                  en_us_layout, false},
        TypingRow{"CommaAfterRussianWordStaysMixed", ru_ru_layout, "hello, ", "руддщб ", ru_ru_layout, false}),
    [](const auto& test) { return test.param.name; });

TEST_F(HookEngineTest, BackspaceEditsTheWord) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtnn"));
  desktop.tap(vk::back);
  ASSERT_TRUE(desktop.type(" "));
  finish();
  EXPECT_EQ(editor.text(), "привет ");
}

TEST_F(HookEngineTest, TextReplacementWithTabReplaysTheTab) {
  apply([](config::GeneralConfig& general) {
    general.text_replacements.push_back({"r1", true, "brb", "be right back", ""});
  });
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("brb\t"));
  finish();
  EXPECT_EQ(editor.text(), "be right back\t");
  EXPECT_EQ(editor.layout(), en_us_layout);
}

TEST_F(HookEngineTest, FocusChangeClearsTheWord) {
  sim::SimWindow& first = desktop.open_window({.title = "A"});
  sim::SimWindow& second = desktop.open_window({.title = "B"});
  desktop.focus(first);
  ASSERT_TRUE(desktop.type("ghb"));
  desktop.focus(second);
  ASSERT_TRUE(desktop.type("dtn "));
  finish();
  EXPECT_EQ(first.text(), "ghb");
  EXPECT_EQ(second.text(), "dtn ");
  EXPECT_TRUE(tracked().empty());
}

// The caret moves to another edit control of the same window by other means
// than a click (the application moves it): the letters typed before belong
// to the other control, and re-typing them here would erase text the user
// never typed in it. A word typed wholly in the new control still switches.
TEST_F(HookEngineTest, CaretMovedToAnotherControlOfTheWindowEndsTheWord) {
  struct Case {
    const char* before;  // typed in the first control
    const char* after;   // typed in the second, after the move
    const char* first_text;
    const char* second_text;
    bool switched;
  };
  const Case cases[] = {
      {"ghb", "dtn ", "ghb", "dtn ", false},
      {"ghb", "ghbdtn ", "ghb", "привет ", true},
      {"", "ghbdtn ", "", "привет ", true},
      {"ghbdtn", " ", "ghbdtn", " ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " | " + c.after);
    sim::SimWindow& form = desktop.open_window({.title = "Form", .kind = sim::AppKind::single_line});
    desktop.settle();
    ASSERT_TRUE(desktop.type(c.before));
    form.focus_control(1);
    desktop.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(desktop.type(c.after));
    finish();
    EXPECT_EQ(form.control_text(0), c.first_text);
    EXPECT_EQ(form.control_text(1), c.second_text);
    EXPECT_EQ(form.layout(), c.switched ? ru_ru_layout : en_us_layout);
    desktop.close_window(form);
  }
}

// Each move is noticed, the way back too: a wrong-layout word left unended
// in one control is not re-typed over the text of the one the caret
// returned to.
TEST_F(HookEngineTest, CaretMovedAwayAndBackEndsTheWordEachTime) {
  sim::SimWindow& form = desktop.open_window({.title = "Form", .kind = sim::AppKind::single_line});
  ASSERT_TRUE(desktop.type("ab"));
  form.focus_control(2);
  desktop.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(desktop.type("ghbdtn"));
  form.focus_control(0);
  desktop.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(desktop.type(" "));
  finish();
  EXPECT_EQ(form.control_text(0), "ab ");
  EXPECT_EQ(form.control_text(2), "ghbdtn");
  EXPECT_EQ(form.layout(), en_us_layout);
  EXPECT_TRUE(tracked().empty());
}

TEST_F(HookEngineTest, TerminalSwitchesOnlyForUserWords) {
  sim::SimWindow& terminal = desktop.open_window(
      {.title = "Windows PowerShell", .image_path = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
       .kind = sim::AppKind::terminal});
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  EXPECT_EQ(terminal.text(), "ghbdtn ");
  EXPECT_EQ(terminal.layout(), en_us_layout);

  ASSERT_TRUE(dictionaries.add_user_word("ru", "привет").has_value());
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  EXPECT_EQ(terminal.text(), "ghbdtn привет ");
  EXPECT_EQ(terminal.layout(), ru_ru_layout);
}

TEST_F(HookEngineTest, PasteInsideAWordForgetsTheWord) {
  sim::SimWindow& editor = desktop.open_window();
  desktop.set_clipboard_text(u"xyz");
  ASSERT_TRUE(desktop.type("ghbd"));
  desktop.press(vk::lcontrol);
  desktop.tap('V');
  desktop.release(vk::lcontrol);
  ASSERT_TRUE(desktop.type("tn "));
  finish();
  EXPECT_EQ(editor.text(), "ghbdxyztn ");
  EXPECT_TRUE(desktop.send_input_calls().empty());
}

TEST_F(HookEngineTest, FastKeyAfterAPendingDelimiterStartsTheNextWord) {
  sim::SimWindow& editor = desktop.open_window();
  desktop.press(vk::lshift);
  desktop.tap('1');
  desktop.release(vk::lshift);
  desktop.press(vk::space);
  desktop.press('G');  // before the space is released, within 30 ms
  desktop.release(vk::space);
  desktop.release('G');
  ASSERT_TRUE(desktop.type("hbdtn "));
  finish();
  EXPECT_EQ(editor.text(), "! привет ");
  EXPECT_EQ(editor.layout(), ru_ru_layout);
}

TEST_F(HookEngineTest, ApplicationIgnoringTheLayoutRequestStillGetsTheRightWord) {
  sim::SimWindow& editor = desktop.open_window({.ignores_layout_requests = true});
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  EXPECT_EQ(editor.text(), "привет ");
  EXPECT_EQ(editor.layout(), en_us_layout);
}

TEST_F(HookEngineTest, SwitchedOffEngineLeavesEveryKeyAlone) {
  apply([](config::GeneralConfig& general) {
    general.auto_layout_switch_enabled = false;
    general.accidental_shift_correction_enabled = false;
  });
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn THe "));
  finish();
  EXPECT_EQ(editor.text(), "ghbdtn THe ");
  EXPECT_TRUE(desktop.send_input_calls().empty());
}


TEST_F(HookEngineTest, ZheCorrectionIsTypedAsUnicodeWithoutALayoutSwitch) {
  sim::SimWindow& editor = desktop.open_window({.layout = ru_ru_layout});
  ASSERT_TRUE(desktop.type("Ghbvth: "));
  finish();
  EXPECT_EQ(editor.text(), "Пример: ");
  EXPECT_TRUE(desktop.loaded_layouts().empty());
  std::size_t unicode_downs = 0;
  for (const auto& event : injected()) unicode_downs += event.flags == platform::keyeventf::unicode ? 1U : 0U;
  EXPECT_EQ(unicode_downs, 8U);  // "Пример: "
  EXPECT_FALSE(engine.last_commit().record.reversible_by_shift);
}

TEST_F(HookEngineTest, NoThreadIsStartedPerKey) {
  sim::SimWindow& editor = desktop.open_window();
  const std::size_t threads = time.spawned_threads();
  for (int i = 0; i < 5; ++i) {
    desktop.tap(vk::lshift);                // a Shift tap
    ASSERT_TRUE(desktop.type(" ghbdtn "));  // a delimiter with no word before it, and a word that is re-typed
    finish();
  }
  EXPECT_EQ(time.spawned_threads(), threads);
  EXPECT_EQ(editor.text(), " привет  привет  привет  привет  привет ");
}

// The worker is woken by the hook thread's loop once the callback has
// returned, not by its next timed look: the word is erased exactly when the
// re-typing's pause before erasing ends.
TEST_F(HookEngineTest, RetypingStartsAsSoonAsTheWordIsJudged) {
  sim::SimWindow& editor = desktop.open_window();
  desktop.advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(type_into_new_window("ghbdtn "));
  desktop.advance(std::chrono::milliseconds(39));
  EXPECT_EQ(injected_count(vk::back, 0), 0U);
  desktop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(injected_count(vk::back, 0), 6U);
  finish();
  EXPECT_EQ(editor.text(), "привет ");
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
