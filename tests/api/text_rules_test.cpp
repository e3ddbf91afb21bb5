// The text rules of the AI features, without a network: answer clean-up,
// whitespace tidying, the line-by-line merge, the grammar-service matches,
// form encoding, the account markers and the token lookup.
#include <gtest/gtest.h>

#include "api/account_token.h"
#include "api/language_tool.h"
#include "api/text_cleanup.h"
#include "api/text_correction.h"
#include "config_test_ports.h"

namespace velutrin::api {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(CleanAiAnswer, Table) {
  // Quotation marks go only as a pair around the whole answer, so a single one stays. A full stop
  // is added unless the text is empty or already ends in a closing sign such as ! … : or a
  // bracket; an emoji is not one, so it gets the stop. An echoed instruction is cut off when its
  // wording matches: the similar opening with "и раскладку" is kept as part of the answer.
  const std::vector<TextCase> cases = {
      {"\"Готово\"", "Готово."},
      {"Итог: готово!", "Итог: готово!"},
      {"Список )", "Список )"},
      {"a  ,  b\r\n\r\n\r\n  c  ", "a, b\n\n\n c."},
      {"\"\"", ""},
      {"\"", "\""},
      {"  ", ""},
      {"ok.", "ok."}, {"ok!", "ok!"}, {"ok?", "ok?"}, {"ok…", "ok…"}, {"ok:", "ok:"}, {"ok;", "ok;"},
      {"(ok)", "(ok)"}, {"ok\"", "ok\""}, {"ok'", "ok'"}, {"«ok»", "«ok»"}, {"[ok]", "[ok]"}, {"{ok}", "{ok}"},
      {"<ok>", "<ok>"},
      {"ok 🙂", "ok 🙂."},
      {"a – b — c", "a - b - c."},
      {"Исправь ошибки, неверную раскладку.\r\nВерни только текст\r\n\r\n  Ответ", "Ответ."},
      {"Исправь ошибки, неверную раскладку.\nВерни только текст\n\nОтвет", "Ответ."},
      {"Исправь ошибки и раскладку. Верни только текст\n\nОтвет", "Исправь ошибки и раскладку. Верни только текст\n\nОтвет."},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_ai_answer(c.input), c.expected) << c.input;
}

TEST(CollapseLineWhitespace, Table) {
  // A run of white space becomes one space, also at the start, while a run at the end goes
  // completely. The space before ; or ? is removed, but the one before » stays. No-break and
  // ideographic spaces and the line separators count as white space.
  const std::vector<TextCase> cases = {
      {"  a \t b ;  c  ", " a b; c"},
      {"a\u00A0\u00A0b", "a b"},
      {"a\u3000b", "a b"},
      {"a ?", "a?"},
      {"a »", "a »"},
      {"a\u200Bb", "a\u200Bb"},  // zero width space is not White_Space
      {"x\u2028\u2029y", "x y"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_line_whitespace(c.input), c.expected) << c.input;
  // Here the text as a whole is trimmed at both ends too. The inner line keeps one space of its
  // indent, and CRLF becomes LF.
  EXPECT_EQ(tidy_lines_whitespace("  a  \r\n\r\n b .\n"), "a\n\n b.");
}

struct MergeCase {
  std::string source;
  std::string corrected;
  Result<std::string> expected;
};

// Words come from the correction; indents, trailing spaces and line breaks come from the source.
// So "  первая строка  " with "Первая строка." gives "  Первая строка.  ", and CRLF survives an
// answer written with LF.
TEST(MergeCorrectionByLines, Table) {
  // Surplus breaks at the end of the correction are ignored. A source line of white space is kept
  // as it is and must meet an empty one. A missing line, an emptied line and a filled empty line
  // have separate error texts, and in each case the source is left unreplaced.
  const std::vector<MergeCase> cases = {
      {"Превет, как дела\n", "Привет, как дела?", std::string("Привет, как дела?\n")},
      {"  первая строка  \n\n  вторая", "Первая строка.\n\nВторая.", std::string("  Первая строка.  \n\n  Вторая.")},
      {"a\r\nb\r\n", "A\nB", std::string("A\r\nB\r\n")},
      {"a\r\n\r\nb", "A\n\nB", std::string("A\r\n\r\nB")},
      {"\n\n", "x", fail("Correction changed an empty line; text was not replaced")},
      {"a\n", "A\n\n\n", std::string("A\n")},
      {"", "", std::string("")},
      {"a\n \t\nb", "A\n\nB", std::string("A\n \t\nB")},
      {"a\nb", "A", fail("Correction changed the line structure; text was not replaced")},
      {"a\nb", "A\n ", fail("Correction removed a line; text was not replaced")},
      {"\u00A0a\u3000", "A", std::string("\u00A0A\u3000")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge_correction_by_lines(c.source, c.corrected), c.expected) << c.source << " / " << c.corrected;
  }
}

TEST(LanguageToolMatches, Table) {
  using M = LanguageToolMatch;
  struct MatchCase {
    const char* name;
    std::string text;
    std::vector<M> matches;
    std::string expected;
  };
  // Offsets count UTF-16 units: 🙂 takes two and the space one, so Превет starts at 3. Edits run
  // from the highest offset down, so shortening bbbbbb at 7 does not move the match at 0; of two
  // at one offset, the first listed is what remains. In the overlap row Y turns abcdef into abY,
  // where the match of length 4 no longer fits and is skipped. Offset 2 in a🙂b is the middle of
  // the emoji and is skipped as well.
  const std::vector<MatchCase> cases = {
      {"utf-16 positions", "Превет мир", {M{0, 6, {"Привет", "Привета"}}}, "Привет мир"},
      {"emoji counts two", "🙂 Превет", {M{3, 6, {"Привет"}}}, "🙂 Привет"},
      {"highest first, any order", "aaaaaa bbbbbb", {M{7, 6, {"B"}}, M{0, 6, {"A"}}}, "A B"},
      {"equal offsets keep order", "ab", {M{0, 1, {"X"}}, M{0, 1, {"Y"}}}, "Xb"},
      {"no replacements", "ab", {M{0, 1, {}}}, "ab"},
      {"past the end", "ab", {M{1, 5, {"X"}}}, "ab"},
      {"overlap checked on the copy", "abcdef", {M{0, 4, {"X"}}, M{2, 4, {"Y"}}}, "abY"},
      {"split surrogate pair", "a🙂b", {M{2, 1, {"X"}}}, "a🙂b"},
      {"tidied", "a  b", {M{0, 1, {"A"}}}, "A b"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_language_tool_matches(c.text, c.matches), c.expected) << c.name;
}

TEST(LanguageToolReply, ReadsStrictly) {
  // Unknown members such as rule are passed over, and the suggestions keep their order, which
  // matters because the first one is applied.
  auto matches =
      parse_language_tool_reply(R"({"matches":[{"offset":0,"length":6,"replacements":[{"value":"A"},{"value":"B"}],"rule":{}}]})");
  ASSERT_TRUE(matches.has_value()) << matches.error();
  ASSERT_EQ(matches->size(), 1U);
  EXPECT_EQ((*matches)[0].replacements, (std::vector<std::string>{"A", "B"}));
  // One bad match refuses the whole reply: a negative offset, 1.0 for a whole number, no
  // replacements list, a repeated key, or a suggestion without its value.
  for (const char* bad : {R"({})", R"({"matches":[{"offset":-1,"length":1,"replacements":[]}]})",
                          R"({"matches":[{"offset":1.0,"length":1,"replacements":[]}]})",
                          R"({"matches":[{"offset":1,"length":1}]})",
                          R"({"matches":[{"offset":1,"offset":1,"length":1,"replacements":[]}]})",
                          R"({"matches":[{"offset":1,"length":1,"replacements":[{}]}]})"}) {
    EXPECT_FALSE(parse_language_tool_reply(bad).has_value()) << bad;
  }
}

TEST(LanguageToolForm, EncodesEveryReservedCharacter) {
  // A space is sent as %20 and not as +, and the text's own & and = are escaped, so the bare ones
  // left are the form's separators.
  EXPECT_EQ(language_tool_form("a+b&c=d %é\n~"),
            "text=a%2Bb%26c%3Dd%20%25%C3%A9%0A~&language=auto&enabledOnly=false");
}

TEST(AccountToken, MarkersAndLookup) {
  // The program's own message for a missing token has to pass as an account error, like those that
  // come from the service.
  EXPECT_TRUE(is_account_error(kAccountRequiredMessage));
  // Pins the message by its size in bytes, so an edit that changes its length fails here.
  EXPECT_EQ(kAccountRequiredMessage.size(), 238U);
  // A marker is found anywhere in the text, but its letter case counts: "Invalid token." matches
  // and "invalid token" does not.
  for (const char* text : {"API token is missing", "x Invalid or expired token", "Invalid token."}) {
    EXPECT_TRUE(is_account_error(text)) << text;
  }
  for (const char* text : {"invalid token", "Network error", ""}) EXPECT_FALSE(is_account_error(text)) << text;

  config::testing::TempFolder folder;
  config::testing::FixedSystemLanguage language{0x0409};
  config::testing::MarkerProtector protector;
  config::testing::CountingSleeper sleeper;
  config::SettingsStore settings(folder.path(), language, protector, sleeper);
  const std::vector<std::pair<std::string, Result<std::string>>> cases = {
      {"", fail(std::string(kAccountRequiredMessage))},
      {"   ", fail(std::string(kAccountRequiredMessage))},
      {" t\n", std::string("t")},
  };
  // The rows share one store, so each write replaces the token of the row before. The token is
  // trimmed when looked up: " t\n" gives t, and one of spaces is treated like an empty one.
  for (const auto& [stored, expected] : cases) {
    auto config = settings.load();
    config.general.api_token = stored;
    ASSERT_TRUE(config::testing::write_record(settings, config).has_value());
    EXPECT_EQ(get_api_token(settings), expected) << "'" << stored << "'";
  }
}

}  // namespace
}  // namespace velutrin::api
