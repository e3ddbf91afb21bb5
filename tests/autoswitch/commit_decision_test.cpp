/*
 * Checks what is decided when a typed word ends: whether it is kept, switched to the other
 * keyboard layout, corrected or expanded. Each table row fills a CommitInputs, lets an optional
 * setup change it, and passes it to decide_commit, which returns an outcome, a record of the word
 * and perhaps a planned replacement. The second table feeds the decision on to commit_log_lines
 * and compares the log lines. The remaining tests cover the quoting of logged text, the
 * suppression of a switch and the recognition of terminal windows. The inputs hold plain pointers,
 * so settings, dictionaries and window must outlive the call.
 */
#include "autoswitch/commit_decision.h"
#include "autoswitch/commit_log.h"
#include "autoswitch/log_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixture_dictionaries.h"

namespace velutrin::autoswitch {
namespace {

using Kind = PlannedReplacement::Kind;

struct CommitRow {
  std::string name;
  std::string word;
  std::string delimiter;
  // A recent_word plan repeats this flag right after its language. The exact_text plan of the brb
  // row has false there although the row sets it to true.
  bool in_doc;
  // Runs last, after the common values are in place, so it can override any of them. A row with
  // nullptr leaves it empty and it is skipped.
  std::function<void(CommitInputs&, EngineSettings&)> setup;
  CommitOutcome outcome;
  // Holds the word as it ends up, then its other form, the languages of the two and the delimiter.
  // The last flag is true for layout switches and kept words, and false for Shift corrections, the
  // colon and text replacements.
  CommitRecord record;
  // Empty when the text stays as typed.
  std::optional<PlannedReplacement> replacement;
};

class CommitTable : public ::testing::TestWithParam<CommitRow> {};

TEST_P(CommitTable, DecidesOutcomeRecordAndPlan) {
  const CommitRow& row = GetParam();
  // The added word эхо is what '[j gives on the Russian layout; the terminal row with that word
  // needs it.
  const auto dictionaries = testing::fixture_snapshot({{}, {"эхо"}});
  EngineSettings settings;
  const autoswitch_plan::TextReplacementRule brb{true, "brb", "be right back"};
  // The rule is active in all rows, but it takes effect just where the typed word is brb.
  settings.text_replacements = autoswitch_plan::PreparedReplacementRules(std::span(&brb, 1));
  CommitInputs inputs;
  inputs.word = row.word;
  inputs.delimiter = row.delimiter;
  inputs.in_doc = row.in_doc;
  // Points at the local settings, so a change made by setup through its reference is seen by
  // decide_commit.
  inputs.settings = &settings;
  inputs.dictionaries = dictionaries.get();
  const ForegroundWindowInfo editor{"Untitled - Editor", "C:\\Windows\\notepad.exe", false};
  inputs.foreground = &editor;
  inputs.foreground_window = 0x100;
  inputs.now = Millis(100'000);
  if (row.setup) row.setup(inputs, settings);
  const CommitDecision decision = decide_commit(inputs);
  EXPECT_EQ(decision.outcome, row.outcome);
  EXPECT_EQ(decision.record, row.record);
  EXPECT_EQ(decision.replacement, row.replacement);
}

void powershell(CommitInputs& in, EngineSettings&) {
  // Static because the inputs keep a pointer to it after this function has returned; a plain local
  // would leave that pointer dangling.
  static const ForegroundWindowInfo shell{"Windows PowerShell",
                                         "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", false, true};
  in.foreground = &shell;
}

// Words convert key by key: g h b d t n are the keys of п р и в е т. A trailing hyphen is set
// aside for the lookup and put back, giving привет-. An exact_text plan has the delimiter inside
// both of its texts and leaves the delimiter field empty; its last number equals the length of the
// typed word, 7 for ПримерЖ and 3 for brb, and is 0 in recent_word plans. Shift correction works
// with switching turned off, but USB, unlike THE, is not a known word and stays.
INSTANTIATE_TEST_SUITE_P(
    Words, CommitTable,
    ::testing::Values(
        CommitRow{"WrongLayoutSwitches", "ghbdtn", " ", false, nullptr, CommitOutcome::replaced,
                  {"привет", "ghbdtn", "ru", "en", " ", true},
                  PlannedReplacement{Kind::recent_word, "ghbdtn", "привет", " ", Language::ru, false, false, 0}},
        CommitRow{"TrailingPartIsPutBack", "ghbdtn-", " ", true, nullptr, CommitOutcome::replaced,
                  {"привет-", "ghbdtn-", "ru", "en", " ", true},
                  PlannedReplacement{Kind::recent_word, "ghbdtn-", "привет-", " ", Language::ru, true, false, 0}},
        CommitRow{"KeptWordRecordsItsConversion", "hello", " ", false, nullptr, CommitOutcome::kept,
                  {"hello", "руддщ", "en", "ru", " ", true}, std::nullopt},
        CommitRow{"ShellWordInTerminal", "cd", " ", false, powershell, CommitOutcome::terminal_skip,
                  {"cd", "св", "en", "ru", " ", true}, std::nullopt},
        CommitRow{"WrongLayoutInTerminalStays", "ghbdtn", " ", false, powershell, CommitOutcome::terminal_skip,
                  {"ghbdtn", "привет", "en", "ru", " ", true}, std::nullopt},
        CommitRow{"UserWordSwitchesInTerminal", "'[j", " ", false, powershell, CommitOutcome::kept,
                  {"'[j", "эхо", "mixed", "ru", " ", true}, std::nullopt},
        CommitRow{"OwnWindowIsNoTerminal", "ghbdtn", " ", false,
                  [](CommitInputs& in, EngineSettings&) {
                    // The title contains the word shell, yet the switch takes place: the third
                    // field, true here and false for PowerShell, marks the program's own window,
                    // which is not treated as a terminal.
                    static const ForegroundWindowInfo own{"Velutrin - Settings shell", "", true, true};
                    in.foreground = &own;
                  },
                  CommitOutcome::replaced, {"привет", "ghbdtn", "ru", "en", " ", true},
                  PlannedReplacement{Kind::recent_word, "ghbdtn", "привет", " ", Language::ru, false, false, 0}},
        CommitRow{"AccidentalShiftTwoCapitals", "THe", " ", false, nullptr, CommitOutcome::accidental_shift,
                  {"The", "THe", "en", "en", " ", false},
                  PlannedReplacement{Kind::recent_word, "THe", "The", " ", Language::en, false, false, 0}},
        CommitRow{"AccidentalShiftAllCapitals", "THE", " ", true, nullptr, CommitOutcome::accidental_shift,
                  {"The", "THE", "en", "en", " ", false},
                  PlannedReplacement{Kind::recent_word, "THE", "The", " ", Language::en, true, false, 0}},
        CommitRow{"UnknownCapitalsStay", "USB", " ", false, nullptr, CommitOutcome::kept,
                  {"USB", "ГЫИ", "en", "ru", " ", true}, std::nullopt},
        CommitRow{"ZheBecomesColon", "ПримерЖ", " ", false,
                  [](CommitInputs& in, EngineSettings&) { in.focus_language = Language::ru; },
                  CommitOutcome::zhe_to_colon, {"Пример:", "ПримерЖ ", "ru", "mixed", "", false},
                  PlannedReplacement{Kind::exact_text, "ПримерЖ ", "Пример: ", "", Language::ru, false, true, 7}},
        CommitRow{"ZheBeforeCommaStays", "ПримерЖ", ",", false, nullptr, CommitOutcome::kept,
                  {"ПримерЖ", "Ghbvth:", "ru", "mixed", ",", true}, std::nullopt},
        CommitRow{"TextReplacementWithTab", "brb", "", true, nullptr, CommitOutcome::text_replacement,
                  {"be right back", "brb", "en", "en", "", false},
                  PlannedReplacement{Kind::exact_text, "brb", "be right back", "", Language::en, false, false, 3}},
        CommitRow{"OnlyJoinersGiveAnEmptyToken", std::string(32, '-'), " ", false, nullptr,
                  CommitOutcome::empty_token, {std::string(32, '-'), std::string(32, '-'), "mixed", "mixed", " ", true},
                  std::nullopt},
        CommitRow{"SwitchOffRecordsTheConversion", "ghbdtn", " ", false,
                  [](CommitInputs&, EngineSettings& s) { s.auto_layout_switch = false; }, CommitOutcome::switch_off,
                  {"ghbdtn", "привет", "en", "ru", " ", true}, std::nullopt},
        CommitRow{"SwitchOffStillCorrectsShift", "THe", " ", false,
                  [](CommitInputs&, EngineSettings& s) { s.auto_layout_switch = false; },
                  CommitOutcome::accidental_shift, {"The", "THe", "en", "en", " ", false},
                  PlannedReplacement{Kind::recent_word, "THe", "The", " ", Language::en, false, false, 0}}),
    [](const auto& test) { return test.param.name; });

// What the logs say of a decision: words quoted, the outcome named.
struct LogRow {
  std::string name;
  std::string word;
  std::function<void(CommitInputs&, EngineSettings&)> setup;
  // The full list in order; a missing, extra or swapped line fails the row.
  std::vector<EngineLogLine> lines;
};

class CommitLogTable : public ::testing::TestWithParam<LogRow> {};

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which searches the namespace of EngineLogLine and does not follow into an unnamed one. Without
// it a failed row would print raw bytes.
void PrintTo(const EngineLogLine& line, std::ostream* out) {
  *out << (line.kind == EngineLogLine::Kind::debug ? "debug " : "trace [" + line.category + "] ") << line.text;
}

namespace {

// Debug lines have no category, so it is empty here and must be empty in the real line for the two
// to compare equal.
EngineLogLine debug_line(std::string text) { return {EngineLogLine::Kind::debug, "", std::move(text)}; }
EngineLogLine commit_line(std::string text) { return {EngineLogLine::Kind::trace, "commit", std::move(text)}; }

TEST_P(CommitLogTable, NamesTheOutcome) {
  const LogRow& row = GetParam();
  const auto dictionaries = testing::fixture_snapshot({});
  EngineSettings settings;
  const autoswitch_plan::TextReplacementRule brb{true, "brb", "be right back"};
  settings.text_replacements = autoswitch_plan::PreparedReplacementRules(std::span(&brb, 1));
  CommitInputs inputs;
  inputs.word = row.word;
  inputs.delimiter = " ";
  inputs.settings = &settings;
  inputs.dictionaries = dictionaries.get();
  if (row.setup) row.setup(inputs, settings);
  const CommitDecision decision = decide_commit(inputs);
  // The literal true is what appears as in_doc=true in the lines; the field of the same name in
  // inputs is not set here. A foreground window is given in the Terminal row alone, where its
  // title and process are logged.
  EXPECT_EQ(commit_log_lines({inputs.word, inputs.delimiter, true, decision, inputs.foreground}), row.lines);
}

// A terminal skip logs one line and no trace of the word. Backslashes in the process path are
// doubled by the log's quoting and doubled again by the C++ literal, hence four. For ghbdtn- the
// debug line shows the token without its hyphen, while the last line shows the text that is put
// in, привет-.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CommitLogTable,
    ::testing::Values(
        LogRow{"Terminal", "ghbdtn", powershell,
               {debug_line("commit skipped auto-switch in terminal-like window title=\"Windows PowerShell\" "
                           "process=\"C:\\\\Windows\\\\System32\\\\WindowsPowerShell\\\\v1.0\\\\powershell.exe\"")}},
        LogRow{"AccidentalShift", "THe", nullptr,
               {commit_line("word=\"THe\" delimiter=\" \" in_doc=true"),
                debug_line("accidental Shift corrected word=\"THe\" -> \"The\""),
                commit_line("action=accidental_shift word=\"THe\" -> \"The\"")}},
        LogRow{"TextReplacement", "brb", nullptr,
               {commit_line("word=\"brb\" delimiter=\" \" in_doc=true"),
                debug_line("text replacement source=\"brb\" target=\"be right back\" replacement=\"be right back \"")}},
        LogRow{"ReplacedWithItsTrailingPart", "ghbdtn-", nullptr,
               {commit_line("word=\"ghbdtn-\" delimiter=\" \" in_doc=true"),
                debug_line("commit word=\"ghbdtn-\" token=\"ghbdtn\" alt=\"привет\" delimiter=\" \" word_lang=en "
                           "alt_lang=ru"),
                debug_line("auto-switch replaced word"),
                commit_line("action=replace_scheduled token=\"ghbdtn\" -> \"привет-\" langs en/ru")}},
        LogRow{"Kept", "hello", nullptr,
               {commit_line("word=\"hello\" delimiter=\" \" in_doc=true"),
                debug_line("commit word=\"hello\" token=\"hello\" alt=\"руддщ\" delimiter=\" \" word_lang=en "
                           "alt_lang=ru"),
                debug_line("auto-switch kept word"),
                commit_line("action=keep token=\"hello\" alt=\"руддщ\" should_switch=false")}}),
    [](const auto& test) { return test.param.name; });

TEST(LogText, QuotesAndEscapesWhatCannotBeSeen) {
  EXPECT_EQ(quote_for_log("a\"b\\c\t\r\n"), "\"a\\\"b\\\\c\\t\\r\\n\"");
  // The length is given because a string built from the literal alone would end at the zero byte.
  EXPECT_EQ(quote_for_log(std::string("x\0y", 3)), "\"x\\0y\"");
  // A control character and a combining accent are written as code points, since the accent would
  // otherwise merge with the sign before it; the ordinary letter ё stays readable.
  EXPECT_EQ(quote_for_log("\x1b\u0301ё"), "\"\\u{1b}\\u{301}ё\"");
}

// The check gives two answers: suppressed holds back this switch, and drop says the record is used
// up and must be forgotten.
TEST(Suppression, StopsOneSwitchInTheSameWindowWithinTwentySeconds) {
  const SuppressionRecord record{"ghbdtn", "привет", Millis(1000), 0x100};
  // The words are compared without regard to letter case or outer spaces. The record is from 1000,
  // so at 21,000 exactly 20,000 ms have passed, which is still inside the limit.
  EXPECT_TRUE(check_suppression(record, " GHBDTN ", "Привет", Millis(21'000), 0x100).suppressed);
  EXPECT_TRUE(check_suppression(record, "ghbdtn", "привет", Millis(21'000), 0x100).drop);
  // One millisecond later the record no longer suppresses, but it is dropped as out of date.
  const SuppressionCheck late = check_suppression(record, "ghbdtn", "привет", Millis(21'001), 0x100);
  EXPECT_FALSE(late.suppressed);
  EXPECT_TRUE(late.drop);
  // In another window the record neither acts nor is lost, so it can still stop the switch when
  // the user returns in time.
  const SuppressionCheck elsewhere = check_suppression(record, "ghbdtn", "привет", Millis(2000), 0x200);
  EXPECT_FALSE(elsewhere.suppressed);
  EXPECT_FALSE(elsewhere.drop);
  // A different word leaves the record waiting in the same way.
  const SuppressionCheck other_word = check_suppression(record, "hello", "руддщ", Millis(2000), 0x100);
  EXPECT_FALSE(other_word.suppressed || other_word.drop);
}

// The same word is switched in the first table, so the suppression record is what makes the
// difference here: 4000 ms have passed and the window is the same.
TEST(Suppression, SuppressedSwitchIsRecordedNotReversible) {
  const auto dictionaries = testing::fixture_snapshot();
  EngineSettings settings;
  CommitInputs inputs;
  inputs.word = "ghbdtn";
  inputs.delimiter = " ";
  inputs.settings = &settings;
  inputs.dictionaries = dictionaries.get();
  inputs.foreground_window = 0x100;
  inputs.now = Millis(5000);
  inputs.suppression = SuppressionRecord{"ghbdtn", "привет", Millis(1000), 0x100};
  const CommitDecision decision = decide_commit(inputs);
  EXPECT_EQ(decision.outcome, CommitOutcome::suppressed);
  // The typed word stays first, as for a kept word, but the last flag is false, where a kept word
  // has true.
  EXPECT_EQ(decision.record, (CommitRecord{"ghbdtn", "привет", "en", "ru", " ", false}));
  // The caller is told to forget the record, so the next ghbdtn in this window is switched again.
  EXPECT_EQ(decision.suppression, SuppressionUpdate::drop);
  EXPECT_FALSE(decision.replacement);
}

TEST(TerminalDetection, ByProgramNameOrTitleWord) {
  // Here the title says nothing and the program path decides, whatever its letter case. In the
  // next line the program is unknown and the word SSH in the title is enough.
  EXPECT_TRUE(is_terminal_like({"anything", "C:\\Program Files\\WezTerm\\WEZTERM.EXE", false}));
  EXPECT_TRUE(is_terminal_like({"user@host: ~ - SSH", "C:\\apps\\client.exe", false}));
  EXPECT_FALSE(is_terminal_like({"Untitled - Editor", "C:\\Windows\\notepad.exe", false}));
  // With neither a title nor a path there is nothing to match, and the window counts as an
  // ordinary one.
  EXPECT_FALSE(is_terminal_like({"", "", false}));
}

}  // namespace
}  // namespace velutrin::autoswitch
