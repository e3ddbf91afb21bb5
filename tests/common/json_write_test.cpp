#include "common/json_write.h"

#include <gtest/gtest.h>

namespace velutrin {
namespace {

TEST(JsonWrite, EscapesOnlyQuoteBackslashAndControlCharacters) {
  EXPECT_EQ(json_string_literal("plain / text"), "\"plain / text\"");
  EXPECT_EQ(json_string_literal("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(json_string_literal("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\"");
  EXPECT_EQ(json_string_literal(std::string("\x00\x01\x1f", 3)), "\"\\u0000\\u0001\\u001f\"");
  EXPECT_EQ(json_string_literal("\x7f привет € 😀 \u2028"), "\"\x7f привет € 😀 \u2028\"");
  EXPECT_EQ(json_string_literal("Ж)"), "\"Ж)\"");
}

TEST(JsonWrite, MalformedUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(json_string_literal("a\xC3(b"), "\"a\xEF\xBF\xBD(b\"");
  EXPECT_EQ(json_string_literal("\xFF"), "\"\xEF\xBF\xBD\"");
}

TEST(JsonWrite, EscaperAgreesWithTheCompactWriterForEveryAsciiCharacter) {
  for (int code = 0; code < 0x80; ++code) {
    const std::string text(1, static_cast<char>(code));
    EXPECT_EQ(json_string_literal(text), to_compact_json(Json(text))) << code;
  }
  const std::string mixed = "ключ \"x\"\n\x1b ✓";
  EXPECT_EQ(json_string_literal(mixed), to_compact_json(Json(mixed)));
}

TEST(JsonWrite, CompactFormKeepsInsertionOrderAndRoundTrips) {
  Json record = Json::object();
  record["zeta"] = 1;
  record["alpha"] = Json::array({true, nullptr, "t\u00e9xt"});
  record["mid"] = Json::object({{"b", 4294967295U}, {"a", false}});
  const std::string text = to_compact_json(record);
  EXPECT_EQ(text, "{\"zeta\":1,\"alpha\":[true,null,\"t\u00e9xt\"],\"mid\":{\"b\":4294967295,\"a\":false}}");
  const auto parsed = parse_strict_json(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(*parsed, record);
  EXPECT_EQ(to_compact_json(*parsed), text);
}

TEST(JsonWrite, CompactWriterDoesNotThrowOnMalformedUtf8) {
  EXPECT_EQ(to_compact_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace velutrin
