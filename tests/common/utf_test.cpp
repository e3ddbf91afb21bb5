/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and pins what malformed input turns into: U+FFFD
 * in place of the bad units, with the good text around them kept.
 */
#include "common/utf.h"

#include <gtest/gtest.h>

namespace velutrin {
namespace {

TEST(Utf, RoundTripsAcrossPlanes) {
  const std::string text = "ghbdtn привет ё € 😀";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  EXPECT_EQ(utf32_to_utf8(utf8_to_utf32(text)), text);
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D and lower ten 0x200 give D83D DE00.
  EXPECT_EQ(utf8_to_utf16("😀"), std::u16string(u"\xD83D\xDE00"));
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::u32string expected;
  };
  // A valid but cut-off prefix gives one replacement (E2 82), while A0 cannot follow ED, so ED A0
  // 80 gives three.
  const Case cases[] = {
      {"a\x80" "b", U"a\uFFFDb"},                 // lone continuation byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},              // overlong slash
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", U"\uFFFD"},                    // truncated at the end
      {"\xE2\x82" "x", U"\uFFFDx"},               // truncated in the middle
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf32(c.input), c.expected) << c.input;
    EXPECT_FALSE(is_valid_utf8(c.input)) << c.input;
  }
  // These bytes encode U+FFFD itself, so finding that character in decoded text does not prove the
  // input was malformed.
  EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD plain"));
}

TEST(Utf, LoneSurrogatesInUtf16BecomeReplacementCharacters) {
  const std::u16string lone_high = u"a\xD83D" "b";
  EXPECT_EQ(utf16_to_utf8(lone_high), "a\xEF\xBF\xBD" "b");
  const std::u16string lone_low = u"\xDE00";
  EXPECT_EQ(utf16_to_utf8(lone_low), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velutrin
