#include "autoswitch/switch_decision.h"

#include <gtest/gtest.h>

#include <string>

#include "autoswitch/layout_conversion.h"
#include "fixture_dictionaries.h"

namespace velutrin::autoswitch {
namespace {

struct DecisionCase {
  std::string name;
  std::string word;
  bool switches;
  UserDictionaries user{};
};

class DecisionTable : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTable, DecidesLikeTheTable) {
  const DecisionCase& row = GetParam();
  const auto dictionaries = testing::fixture_snapshot(row.user);
  const std::string converted = convert_word_layout(std::string_view(row.word));
  EXPECT_EQ(should_auto_switch(*dictionaries, row.word, converted), row.switches) << row.word << " -> " << converted;
}

INSTANTIATE_TEST_SUITE_P(
    Words, DecisionTable,
    ::testing::Values(
        DecisionCase{"RussianTypedInEnglish", "ghbdtn", true}, DecisionCase{"OneCapital", "Ghbdtn", true},
        DecisionCase{"TwoCapitals", "GHbdtn", false}, DecisionCase{"EnglishTypedInRussian", "руддщ", true},
        DecisionCase{"RightLayoutEnglish", "hello", false}, DecisionCase{"RightLayoutRussian", "привет", false},
        DecisionCase{"PairPunctuationIsMixed", "[jhjij", false}, DecisionCase{"ShellWordLs", "ls", false},
        DecisionCase{"ShellWordGit", "git", false}, DecisionCase{"TwoLetterRuleYt", "yt", true},
        DecisionCase{"TwoLetterRuleNs", "ns", true}, DecisionCase{"StemWithEnding", "ueukjv", true},
        DecisionCase{"RussianPrefix", "ntcnbhjdfy", true}, DecisionCase{"UnknownBothWays", "qzx", false},
        DecisionCase{"TwentyFiveLetters", "ghbdtnghbdtnghbdtnghbdtnf", false},
        DecisionCase{"TwoLetterCapitals", "YT", false}, DecisionCase{"DigitIsMixed", "ghbdtn1", false},
        DecisionCase{"EnglishWordKeptByItsForm", "keyboard", false},
        DecisionCase{"ConvertedUserWordWinsOverBuiltin", "hello", true, {{}, {"руддщ"}}},
        DecisionCase{"TypedUserWordKeeps", "ghbdtn", false, {{"ghbdtn"}, {}}},
        DecisionCase{"UserWordMatchIgnoresCase", "Ghbdtn", false, {{"ghbdtn"}, {}}}),
    [](const auto& test) { return test.param.name; });

TEST(SwitchDecision, EmptyOrSameConversionKeeps) {
  const auto dictionaries = testing::fixture_snapshot();
  EXPECT_FALSE(should_auto_switch(*dictionaries, "ghbdtn", ""));
  EXPECT_FALSE(should_auto_switch(*dictionaries, "123", "123"));
}

TEST(WordForms, StripRepeatedEndingsAndNeedFourCharacterStems) {
  const auto dictionaries = testing::fixture_snapshot();
  EXPECT_TRUE(is_known_word_form(*dictionaries, "Keyboardss", Language::en));  // every trailing "s" goes
  EXPECT_TRUE(is_known_word_form(*dictionaries, "гуглом", Language::ru));
  EXPECT_TRUE(is_known_word_form(*dictionaries, "примеры", Language::ru));
  EXPECT_FALSE(is_known_word_form(*dictionaries, "tos", Language::en));   // stem "to" is too short
  EXPECT_FALSE(is_known_word_form(*dictionaries, "мирами", Language::ru));  // stem "мир" is too short
}

TEST(WordForms, PrefixNeedsMoreThanSixCharacters) {
  const auto dictionaries = testing::fixture_snapshot();
  EXPECT_TRUE(matches_dictionary_prefix(*dictionaries, "тестирован", Language::ru));
  EXPECT_TRUE(matches_dictionary_prefix(*dictionaries, "informal", Language::en));  // "inform" of "information"
  EXPECT_TRUE(matches_dictionary_prefix(*dictionaries, "testinx", Language::en));   // "testi" of "testing"
  EXPECT_FALSE(matches_dictionary_prefix(*dictionaries, "тести", Language::ru));
  EXPECT_FALSE(matches_dictionary_prefix(*dictionaries, "tesxing", Language::en));
}

TEST(ShellWords, CompareWithAsciiCaseIgnored) {
  EXPECT_TRUE(is_shell_command_word("Docker"));
  EXPECT_TRUE(is_shell_command_word("history"));
  EXPECT_FALSE(is_shell_command_word("hist"));
}

}  // namespace
}  // namespace velutrin::autoswitch
