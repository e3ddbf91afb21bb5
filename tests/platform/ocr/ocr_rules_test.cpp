// Which recognition language is asked for first, how a line's box follows
// from its words, and how lines make the text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ocr_rules.h"

namespace velutrin::platform {
namespace {

TEST(OcrRules, OnlyAsciiLettersAreFoldedWhenTagsAreCompared) {
  EXPECT_TRUE(equals_ignore_ascii_case("ru-RU", "RU-ru"));
  EXPECT_TRUE(equals_ignore_ascii_case("", ""));
  EXPECT_FALSE(equals_ignore_ascii_case("ru", "ru-"));
  EXPECT_FALSE(equals_ignore_ascii_case("\xc3\x84", "\xc3\xa4")) << "Ä and ä are not folded";
  EXPECT_FALSE(equals_ignore_ascii_case("@", "`")) << "only A-Z move";
}

TEST(OcrRules, RussianIsTriedInFullBeforeEnglishThenEveryLanguageInOrder) {
  const struct {
    std::vector<std::string> tags;
    std::vector<std::size_t> attempts;
  } cases[] = {
      // en-US and ru-RU installed: every Russian entry comes first.
      {{"en-US", "ru-RU"}, {1, 1, 0, 0, 0, 1}},
      // ru-UA is named by "ru" through the part before its hyphen.
      {{"ru-UA"}, {0, 0}},
      // "ru-RU" is tried over the whole list before "ru".
      {{"ru", "ru-RU", "de-DE"}, {1, 0, 1, 0, 1, 2}},
      // Nothing preferred installed: the list in its order.
      {{"de-DE", "fr-FR"}, {0, 1}},
      {{"EN-us", "En"}, {0, 0, 1, 0, 1}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ocr_language_attempts(c.tags), c.attempts) << ::testing::PrintToString(c.tags);
  }
}

TEST(OcrRules, ALineBoxHoldsAllItsWordsAndPassesOverNonNumbers) {
  EXPECT_EQ(ocr_line_bounds({}), std::nullopt);
  const std::vector<OcrWord> two{{"a", {10, 5, 20, 8}}, {"b", {40, 3, 5, 12}}};
  EXPECT_EQ(ocr_line_bounds(two), (OcrRect{10, 3, 35, 12}));
  const std::vector<OcrWord> with_nan{{"a", {NAN, 5, 20, 8}}, {"b", {40, 3, 5, 12}}};
  EXPECT_EQ(ocr_line_bounds(with_nan), (OcrRect{40, 3, 5, 12}));
  const std::vector<OcrWord> empty_box{{"a", {7, 7, 0, 0}}};
  EXPECT_EQ(ocr_line_bounds(empty_box), (OcrRect{7, 7, 0, 0}));
}

TEST(OcrRules, LinesAreJoinedWithoutATrailingBreak) {
  EXPECT_EQ(join_ocr_lines({}), "");
  EXPECT_EQ(join_ocr_lines({OcrLine{"Привет", std::nullopt, {}}, OcrLine{"world", std::nullopt, {}}}),
            "Привет\nworld");
}

}  // namespace
}  // namespace velutrin::platform
