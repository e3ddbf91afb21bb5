#include "autoswitch/layout_conversion.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velutrin::autoswitch {
namespace {

TEST(LayoutKeyPairs, EveryCharacterOccursOnce) {
  std::set<char32_t> us;
  std::set<char32_t> russian;
  for (const auto& [a, b] : kLayoutKeyPairs) {
    us.insert(a);
    russian.insert(b);
  }
  EXPECT_EQ(us.size(), 66U);
  EXPECT_EQ(russian.size(), 66U);
}

struct ConversionCase {
  std::string text;
  std::string converted;
  Script script;
};

class ConversionTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTable, ConvertsAndClassifies) {
  const ConversionCase& row = GetParam();
  EXPECT_EQ(convert_word_layout(std::string_view(row.text)), row.converted);
  EXPECT_EQ(detect_word_script(std::string_view(row.text)), row.script);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ConversionTable,
    ::testing::Values(ConversionCase{"ghbdtn", "привет", Script::en}, ConversionCase{"Ghbdtn", "Привет", Script::en},
                      ConversionCase{"руддщ", "hello", Script::ru}, ConversionCase{"[jhjij", "хорошо", Script::mixed},
                      ConversionCase{"хорошо", "[jhjij", Script::ru}, ConversionCase{"руддщб", "hello,", Script::ru},
                      ConversionCase{"hello привет", "", Script::mixed}, ConversionCase{"abc1", "фис1", Script::mixed},
                      ConversionCase{"123", "", Script::mixed}, ConversionCase{"", "", Script::other},
                      ConversionCase{"Ёлка", "~krf", Script::ru}, ConversionCase{"rfr-nj", "как-то", Script::mixed},
                      ConversionCase{"café", "сфаé", Script::mixed}));

TEST(MapsToLetter, CoversTheKeysThatGiveLetters) {
  for (const char32_t c : std::u32string(U"azAZ[{]};:'\",<.>`~йЯ")) EXPECT_TRUE(maps_to_letter(c)) << int(c);
  for (const char32_t c : std::u32string(U"1!?-_/ хЪжЭбЮёЁ")) EXPECT_FALSE(maps_to_letter(c)) << int(c);
}

}  // namespace
}  // namespace velutrin::autoswitch
