#include "autoswitch_plan/text_fold.h"

#include <gtest/gtest.h>

namespace velutrin::autoswitch_plan {
namespace {

TEST(TextFold, LowerCasesLatinCyrillicAndGreek) {
  EXPECT_EQ(to_lower("HeLLo ПРИВЕТ Ёж ΑΒΓ Ärger"), "hello привет ёж αβγ ärger");
  EXPECT_EQ(to_lower("ŁÓDŹ ĞÜŞ"), "łódź ğüş");
  EXPECT_EQ(to_lower("İ"), "i\u0307");  // the one mapping that grows
}

TEST(TextFold, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim("\u00A0\t word \u3000\n"), "word");
  EXPECT_EQ(trim(" \u2028 "), "");
  EXPECT_EQ(trim("a b"), "a b");
}

TEST(TextFold, ClassifiesAlphanumerics) {
  EXPECT_TRUE(is_alphanumeric(U'7'));
  EXPECT_TRUE(is_alphanumeric(U'ё'));
  EXPECT_TRUE(is_alphanumeric(U'ß'));
  EXPECT_FALSE(is_alphanumeric(U'!'));
  EXPECT_FALSE(is_alphanumeric(U'×'));
  EXPECT_FALSE(is_alphanumeric(0x2014));
}

}  // namespace
}  // namespace velutrin::autoswitch_plan
