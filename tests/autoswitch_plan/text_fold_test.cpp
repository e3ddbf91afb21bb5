#include "autoswitch_plan/text_fold.h"

#include <gtest/gtest.h>

namespace velutrin::autoswitch_plan {
namespace {

TEST(TextFold, LowerCasesCodePointsIncludingGrowingMappings) {
  EXPECT_EQ(to_lower(U"HeLLo ПРИВЕТ Ёж"), U"hello привет ёж");
  EXPECT_EQ(to_lower(U"İ"), U"i\u0307");
}

TEST(TextFold, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim(U"\u00A0\t word \u3000\n"), U"word");
  EXPECT_EQ(trim(U" \u2028 "), U"");
  EXPECT_EQ(trim(U"a b"), U"a b");
}

TEST(TextFold, CountsCodePoints) { EXPECT_EQ(count_characters("aё€😀"), 4U); }

}  // namespace
}  // namespace velutrin::autoswitch_plan
