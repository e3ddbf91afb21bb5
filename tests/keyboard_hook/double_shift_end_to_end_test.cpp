// The user's double Shift on the simulated session through the real hook
// and engine: converting the word being typed, reverting the last commit,
// toggling the layout, and the learn-word question that follows repeated
// manual conversions.
#include <gtest/gtest.h>

#include "autoswitch/prompt_state_file.h"
#include "common/file_read.h"
#include "hook_engine_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

namespace vk = platform::vk;
using sim::de_de_layout;
using sim::en_us_layout;
using sim::ru_ru_layout;
using std::chrono::milliseconds;

class DoubleShiftTest : public HookEngineTest {
 protected:
  void double_shift() {
    desktop.tap(vk::lshift);
    desktop.advance(milliseconds(100));
    desktop.tap(vk::lshift);
  }
  [[nodiscard]] autoswitch::DoubleShiftPromptState prompt_state() {
    const auto text = read_file(prompt_state_file());
    if (!text) return {};
    auto state = autoswitch::parse_prompt_state(*text);
    return state ? *state : autoswitch::DoubleShiftPromptState{};
  }
  [[nodiscard]] std::size_t open_boxes() const {
    std::size_t open = 0;
    for (const auto& box : desktop.message_boxes()) open += box.open ? 1U : 0U;
    return open;
  }
  [[nodiscard]] std::size_t count_of(std::string_view name) {
    const auto all = tracked();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), name));
  }
};

TEST_F(DoubleShiftTest, RevertsAWordTheEngineKept) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("hello "));
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), "руддщ ");
  EXPECT_EQ(editor.layout(), ru_ru_layout);
  const auto suppression = engine.suppression();
  ASSERT_TRUE(suppression.has_value());
  EXPECT_EQ(suppression->shown, "руддщ");
  EXPECT_EQ(suppression->replaced, "hello");
  EXPECT_EQ(count_of("layout_manual_success"), 1U);
  EXPECT_FALSE(engine.last_commit().record.reversible_by_shift);
}

TEST_F(DoubleShiftTest, RevertedSwitchIsSuppressedOnceThenSwitchesAgain) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  ASSERT_EQ(editor.text(), "привет ");
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), "ghbdtn ");
  EXPECT_EQ(editor.layout(), en_us_layout);
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  EXPECT_EQ(editor.text(), "ghbdtn ghbdtn ");
  EXPECT_EQ(editor.layout(), en_us_layout);
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  EXPECT_EQ(editor.text(), "ghbdtn ghbdtn привет ");
  EXPECT_EQ(count_of("layout_switch_success"), 2U);
}

TEST_F(DoubleShiftTest, ConvertsTheWordBeingTypedAndCountsIt) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn"));
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), "привет");
  EXPECT_EQ(editor.layout(), ru_ru_layout);
  EXPECT_EQ(engine.current_word(), "");
  EXPECT_EQ(engine.last_commit().record, (autoswitch::CommitRecord{"привет", "ghbdtn", "ru", "en", "", false}));
  EXPECT_EQ(prompt_state().counts, (std::map<std::string, std::uint32_t>{{"ru:привет", 1}}));
  EXPECT_EQ(prompt_state().date, "2026-03-07");
  EXPECT_EQ(open_boxes(), 0U);
  EXPECT_TRUE(desktop.message_boxes().empty());
}

struct ToggleRow {
  std::string name;
  platform::Hkl before;
  platform::Hkl after;
};

class DoubleShiftToggle : public DoubleShiftTest, public ::testing::WithParamInterface<ToggleRow> {};

TEST_P(DoubleShiftToggle, WithNothingTypedTogglesTheLayoutOnly) {
  sim::SimWindow& editor = desktop.open_window({.layout = GetParam().before});
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), "");
  EXPECT_EQ(editor.layout(), GetParam().after);
  EXPECT_TRUE(tracked().empty());
  EXPECT_FALSE(std::filesystem::exists(prompt_state_file()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DoubleShiftToggle,
                         ::testing::Values(ToggleRow{"English", en_us_layout, ru_ru_layout},
                                           ToggleRow{"German", de_de_layout, ru_ru_layout},
                                           ToggleRow{"Russian", ru_ru_layout, en_us_layout}),
                         [](const auto& row) { return row.param.name; });

TEST_F(DoubleShiftTest, AfterEnterOnlyTheLayoutToggles) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn\n"));
  finish();
  ASSERT_EQ(editor.text(), "привет\n");
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), "привет\n");
  EXPECT_EQ(editor.layout(), en_us_layout);
}

// Once anything but the word's own delimiter follows it, the word is no
// longer just before the caret: a revert would erase what came after. A word
// in progress is the double Shift's to act on; one that cannot be converted
// leaves only the layout toggle.
struct FollowedRow {
  std::string name;
  std::string keys;
};

class DoubleShiftAfterMoreTyping : public DoubleShiftTest, public ::testing::WithParamInterface<FollowedRow> {};

TEST_P(DoubleShiftAfterMoreTyping, ErasesNothingAndTogglesTheLayout) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type(GetParam().keys));
  finish();
  ASSERT_EQ(editor.text(), GetParam().keys);
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), GetParam().keys);
  EXPECT_EQ(editor.layout(), ru_ru_layout);
  EXPECT_EQ(injected_count(vk::back, 0), 0U);
}

INSTANTIATE_TEST_SUITE_P(Rows, DoubleShiftAfterMoreTyping,
                         ::testing::Values(FollowedRow{"SecondSpace", "hello  "},
                                           FollowedRow{"PunctuationThenSpace", "hello! "},
                                           FollowedRow{"UnconvertibleWordInProgress", "hello abc1"},
                                           FollowedRow{"LineBreakAfterTheSpace", "hello \n"}),
                         [](const auto& row) { return row.param.name; });

TEST_F(DoubleShiftTest, WordInProgressAfterACommitIsTheOneConverted) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("hello ghbdtn"));
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), "hello привет");
}

// "don't" typed on the Russian layout: its conversion holds an apostrophe,
// so it is neither English nor Russian letters alone; the revert still
// types it, on the English layout.
TEST_F(DoubleShiftTest, RevertsAWordWhoseConversionIsNotLettersAlone) {
  sim::SimWindow& editor = desktop.open_window({.layout = ru_ru_layout});
  ASSERT_TRUE(desktop.type("don't "));
  finish();
  ASSERT_EQ(editor.text(), "вщтэе ");
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), "don't ");
  EXPECT_EQ(editor.layout(), en_us_layout);
  EXPECT_EQ(count_of("layout_manual_success"), 1U);
  // Neither "en" nor "ru": not tallied for the learn-word question.
  EXPECT_FALSE(std::filesystem::exists(prompt_state_file()));
}

TEST_F(DoubleShiftTest, RevertWaitsNoLongerThanTwentySecondsNorOutsideItsWindow) {
  sim::SimWindow& editor = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn "));
  desktop.advance(milliseconds(21'000));
  double_shift();
  finish();
  EXPECT_EQ(editor.text(), "привет ");
  EXPECT_EQ(editor.layout(), en_us_layout);  // toggled instead

  sim::SimWindow& other = desktop.open_window();
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  ASSERT_EQ(other.text(), "привет ");
  desktop.focus(editor);
  double_shift();
  finish();
  EXPECT_EQ(other.text(), "привет ");
  EXPECT_EQ(editor.text(), "привет ");
}

// An English word the engine takes for Russian: the user reverts it twice,
// more than 20 s apart, and is asked whether to keep it.
class LearnWordTest : public DoubleShiftTest {
 protected:
  void switch_and_revert(sim::SimWindow& editor) {
    desktop.advance(milliseconds(21'000));  // past the suppression of the last revert
    if (editor.layout() != en_us_layout) {
      double_shift();
      finish();
    }
    ASSERT_TRUE(desktop.type("rfr "));
    finish();
    double_shift();
    // The revert is still typing: a question can only come after it.
    desktop.advance(milliseconds(200));
  }
};

TEST_F(LearnWordTest, SecondConversionAsksOnceTypingIsIdleAndYesLearnsTheWord) {
  sim::SimWindow& editor = desktop.open_window();
  switch_and_revert(editor);
  finish();
  EXPECT_EQ(editor.text(), "rfr ");
  EXPECT_EQ(prompt_state().counts.at("en:rfr"), 1U);
  EXPECT_TRUE(desktop.message_boxes().empty());

  switch_and_revert(editor);
  desktop.advance(milliseconds(600));
  EXPECT_EQ(editor.text(), "rfr rfr ");
  EXPECT_EQ(prompt_state().counts.at("en:rfr"), 2U);
  ASSERT_EQ(open_boxes(), 1U);
  const auto box = desktop.message_boxes().back();
  EXPECT_EQ(box.caption, "Add to dictionary?");
  EXPECT_NE(box.text.find("\"rfr\""), std::string::npos);
  EXPECT_EQ(box.owner, platform::Hwnd{0});
  EXPECT_EQ(box.style & platform::mb::setforeground, 0U);

  // The box takes no keys: typing goes on into the editor.
  EXPECT_EQ(desktop.foreground_window(), editor.hwnd());
  ASSERT_TRUE(desktop.type("ok"));
  EXPECT_EQ(editor.text(), "rfr rfr ok");
  EXPECT_EQ(open_boxes(), 1U);

  ASSERT_TRUE(desktop.answer_message_box(platform::id::yes));
  desktop.advance(milliseconds(100));
  EXPECT_EQ(dictionaries.user_dictionaries().en, std::vector<std::string>{"rfr"});
  EXPECT_EQ(count_of("dictionary_learned"), 1U);
  EXPECT_TRUE(prompt_state().prompted.contains("en:rfr"));

  ASSERT_TRUE(desktop.type(" rfr "));
  finish();
  EXPECT_EQ(editor.text(), "rfr rfr ok rfr ");  // a word of the user's own stays
}

TEST_F(LearnWordTest, NoIsRememberedForTheDayAndTheNextDayStartsFresh) {
  sim::SimWindow& editor = desktop.open_window();
  switch_and_revert(editor);
  switch_and_revert(editor);
  desktop.advance(milliseconds(600));
  ASSERT_TRUE(desktop.answer_message_box(platform::id::no));
  desktop.advance(milliseconds(100));
  EXPECT_TRUE(prompt_state().prompted.contains("en:rfr"));
  EXPECT_TRUE(dictionaries.user_dictionaries().en.empty());

  switch_and_revert(editor);
  desktop.advance(milliseconds(3000));
  EXPECT_EQ(desktop.message_boxes().size(), 1U);
  EXPECT_EQ(prompt_state().counts.at("en:rfr"), 3U);

  {
    const std::lock_guard lock(events_mutex);
    today = "2026-03-08";
  }
  switch_and_revert(editor);
  finish();
  const autoswitch::DoubleShiftPromptState fresh = prompt_state();
  EXPECT_EQ(fresh.date, "2026-03-08");
  EXPECT_EQ(fresh.counts, (std::map<std::string, std::uint32_t>{{"en:rfr", 1}}));
  EXPECT_TRUE(fresh.prompted.empty());
}

// Spaces alone leave no word in progress, so typing is idle as soon as they stop.
TEST_F(LearnWordTest, ContinuousTypingSkipsTheQuestionWithoutSettlingIt) {
  sim::SimWindow& editor = desktop.open_window();
  switch_and_revert(editor);
  switch_and_revert(editor);
  // Keys every 100 ms for over 3 s: never 250 ms of quiet.
  for (int i = 0; i < 35; ++i) {
    desktop.tap(vk::space);
    desktop.advance(milliseconds(100));
  }
  desktop.advance(milliseconds(1000));
  EXPECT_TRUE(desktop.message_boxes().empty());
  EXPECT_FALSE(prompt_state().prompted.contains("en:rfr"));

  switch_and_revert(editor);
  desktop.advance(milliseconds(600));
  EXPECT_EQ(open_boxes(), 1U);
  ASSERT_TRUE(desktop.answer_message_box(platform::id::no));
  desktop.advance(milliseconds(100));
}

TEST_F(LearnWordTest, QuestionWaitsUpToThreeSecondsForAPause) {
  sim::SimWindow& editor = desktop.open_window();
  switch_and_revert(editor);
  switch_and_revert(editor);
  // Typing goes on for over 2 s after the conversion, then pauses.
  for (int i = 0; i < 24; ++i) {
    desktop.tap(vk::space);
    desktop.advance(milliseconds(100));
  }
  desktop.advance(milliseconds(600));
  EXPECT_EQ(open_boxes(), 1U);
  ASSERT_TRUE(desktop.answer_message_box(platform::id::no));
  desktop.advance(milliseconds(100));
}

// The box does not take the keyboard: the user types on into the editor,
// and words typed in the wrong layout are still corrected meanwhile.
TEST_F(LearnWordTest, WordsAreCorrectedWhileTheQuestionIsOpen) {
  sim::SimWindow& editor = desktop.open_window();
  switch_and_revert(editor);
  switch_and_revert(editor);
  desktop.advance(milliseconds(600));
  ASSERT_EQ(open_boxes(), 1U);
  ASSERT_EQ(editor.layout(), en_us_layout);
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  EXPECT_EQ(editor.text(), "rfr rfr привет ");
  EXPECT_EQ(open_boxes(), 1U);
  ASSERT_TRUE(desktop.answer_message_box(platform::id::no));
  desktop.advance(milliseconds(100));
}

TEST_F(LearnWordTest, ProgramEndsWhileTheQuestionIsOpen) {
  sim::SimWindow& editor = desktop.open_window();
  switch_and_revert(editor);
  switch_and_revert(editor);
  desktop.advance(milliseconds(600));
  ASSERT_EQ(open_boxes(), 1U);
  // The fixture ends here: the open box must not keep the engine from ending.
}

TEST(PromptStateFile, WrittenInItsFixedFormAndReadStrictly) {
  autoswitch::DoubleShiftPromptState state;
  state.date = "2025-03-07";
  state.counts = {{"ru:привет", 2}};
  state.prompted = {"ru:привет"};
  EXPECT_EQ(autoswitch::format_prompt_state(state),
            "{\n  \"version\": 1,\n  \"date\": \"2025-03-07\",\n  \"counts\": {\n    \"ru:привет\": 2\n  },\n"
            "  \"prompted\": [\n    \"ru:привет\"\n  ]\n}");
  EXPECT_EQ(autoswitch::parse_prompt_state(autoswitch::format_prompt_state(state)).value(), state);
  EXPECT_EQ(autoswitch::parse_prompt_state(R"([1, "2025-03-07", {"ru:привет": 2}, ["ru:привет"]])").value(), state);
  for (const char* bad : {R"({"version": 1, "version": 1})", R"({"counts": {"a": -1}})", R"({"date": 5})",
                          R"({"prompted": ["a", "a"]})", "{", R"({"counts": {"a": 4294967296}})"}) {
    EXPECT_FALSE(autoswitch::parse_prompt_state(bad).has_value()) << bad;
  }
  const auto missing = autoswitch::parse_prompt_state(R"({"other": true})");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->version, 0);
}

TEST(PromptStateFile, KeysAreTrimmedLowerCaseAndOnlyForTheTwoLanguages) {
  EXPECT_EQ(autoswitch::prompt_key("  Привет ", "ru"), "ru:привет");
  EXPECT_EQ(autoswitch::prompt_key("Hello", "en"), "en:hello");
  EXPECT_EQ(autoswitch::prompt_key("   ", "en"), std::nullopt);
  EXPECT_EQ(autoswitch::prompt_key("hello", "de"), std::nullopt);
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
