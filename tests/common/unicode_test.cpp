#include "common/unicode.h"

#include <gtest/gtest.h>

namespace velutrin::unicode {
namespace {

TEST(Unicode, ToLowerUsesTheFullMapping) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"Hello, WORLD 123", "hello, world 123"},
      {"ПРИВЕТ Ёж", "привет ёж"},
      {"\u0130stanbul", "i\u0307stanbul"},       // one-to-many: İ -> i + combining dot
      {"\u1E9E", "\u00DF"},                       // capital sharp s
      {"\u2126\u212A\u212B", "\u03C9k\u00E5"},    // Ohm, Kelvin and Angstrom signs
      {"\u01C5\u01C4", "\u01C6\u01C6"},           // title-case and upper-case DŽ
      {"\u0100\u0101\u012E", "\u0101\u0101\u012F"},  // alternating pairs
      {"\u0178", "\u00FF"},
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C3"},  // no final-sigma context
      {"\U00010400\U000104B0", "\U00010428\U000104D8"},  // beyond the BMP
      {"\u00DF\u0131\u00E9\u4E2D 😀", "\u00DF\u0131\u00E9\u4E2D 😀"},  // unchanged
      {"A\xFF" "B", "a\uFFFD" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.input), c.expected) << c.input;
}

TEST(Unicode, WhiteSpaceProperty) {
  for (const char32_t yes : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                             U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(yes)) << static_cast<unsigned>(yes);
  }
  for (const char32_t no : {U'a', U'\0', U'\u001F', U'\u200B', U'\u180E', U'\uFEFF', U'\u00AD', U'\U0010FFFF'}) {
    EXPECT_FALSE(is_white_space(no)) << static_cast<unsigned>(no);
  }
}

TEST(Unicode, AlphanumericMeansLetterOrNumber) {
  for (const char32_t yes : {U'a', U'Z', U'0', U'\u00E9', U'\u0436', U'\u0663' /* Arabic-Indic 3 */,
                             U'\u00BD' /* one half */, U'\u216B' /* Roman twelve */, U'\u02B0' /* modifier letter */,
                             U'\u4E2D', U'\uAC00' /* Hangul syllable range */, U'\U00020000' /* CJK ext. B */}) {
    EXPECT_TRUE(is_alphanumeric(yes)) << static_cast<unsigned>(yes);
  }
  for (const char32_t no : {U'_', U' ', U'-', U'\u0301' /* combining acute */, U'\u00A0', U'\u20AC', U'\U0001F600',
                            U'\uD7A4' /* after the Hangul range */, U'\U0010FFFF'}) {
    EXPECT_FALSE(is_alphanumeric(no)) << static_cast<unsigned>(no);
  }
}

TEST(Unicode, WordCharactersAreThoseOfRegularExpressions) {
  for (const char32_t yes : {U'a', U'0', U'_', U'\u0436', U'\u0301' /* combining acute */, U'\u0663',
                             U'\u200D' /* zero-width joiner */, U'\u2160' /* Roman one: Alphabetic */}) {
    EXPECT_TRUE(is_word_character(yes)) << static_cast<unsigned>(yes);
  }
  for (const char32_t no : {U' ', U'-', U'.', U'\u00A0', U'\u00BD' /* one half: No, not Nd */, U'\U0001F600'}) {
    EXPECT_FALSE(is_word_character(no)) << static_cast<unsigned>(no);
  }
}

TEST(Unicode, TrimEndKeepsLeadingWhiteSpace) {
  EXPECT_EQ(trim_end("  word \u3000\n"), "  word");
  EXPECT_EQ(trim_end(" \t"), "");
}

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {" ru-RU ", "ru-RU"},
      {"\u00A0\u3000\t ru \u2028\r\n", "ru"},
      {"   ", ""},
      {"", ""},
      {"a \u00A0 b", "a \u00A0 b"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not White_Space
      {" \xFF ", "\xFF"},                  // malformed bytes are kept, not trimmed
      {"x\xC2", "x\xC2"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace velutrin::unicode
