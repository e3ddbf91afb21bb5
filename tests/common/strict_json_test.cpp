#include "common/strict_json.h"

#include <gtest/gtest.h>

#include <string>

namespace velutrin {
namespace {

TEST(StrictJson, AcceptsWellFormedDocumentsAndKeepsMemberOrder) {
  const auto parsed = parse_strict_json(" \t\r\n{\"z\":1,\"a\":[true,null,\"x\"],\"m\":{\"k\":-2}} \n");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  std::string names;
  for (const auto& [name, value] : parsed->items()) names += name;
  EXPECT_EQ(names, "zam");
  EXPECT_EQ((*parsed)["a"][2], "x");
  EXPECT_EQ((*parsed)["m"]["k"], -2);
}

TEST(StrictJson, AcceptsEveryKindOfTopLevelValue) {
  for (const char* text : {"0", "\"\"", "null", "true", "[]", "{}", "-1.5e3"}) {
    EXPECT_TRUE(parse_strict_json(text).has_value()) << text;
  }
}

TEST(StrictJson, KeepsIntegerAndFractionTokensApart) {
  struct Case {
    const char* text;
    bool is_unsigned;
    bool is_signed_only;
    bool is_float;
  };
  const Case cases[] = {
      {"1", true, false, false},    {"-1", false, true, false}, {"-0", false, true, false},
      {"1.0", false, false, true},  {"1e2", false, false, true}, {"1E+2", false, false, true},
      {"18446744073709551616", false, false, true},  // beyond 64 bits
  };
  for (const auto& c : cases) {
    const auto parsed = parse_strict_json(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->is_number_unsigned(), c.is_unsigned) << c.text;
    EXPECT_EQ(parsed->is_number_integer() && !parsed->is_number_unsigned(), c.is_signed_only) << c.text;
    EXPECT_EQ(parsed->is_number_float(), c.is_float) << c.text;
  }
}

struct Rejection {
  std::string text;
  std::string error;
};

template <std::size_t N>
void expect_rejections(const Rejection (&cases)[N]) {
  for (const auto& c : cases) {
    const auto parsed = parse_strict_json(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(StrictJson, RejectsWhatTheLenientParserLetsThrough) {
  const Rejection cases[] = {
      {"\xEF\xBB\xBF{}", "invalid JSON: byte-order mark at the start"},
      {"", "invalid JSON: no value"},
      {" \n\t", "invalid JSON: no value"},
      {"{\"theme\":\"a\",\"theme\":\"b\"}", "theme: duplicate member"},
      {"{\"general\":{\"theme\":1,\"x\":2,\"theme\":3}}", "general.theme: duplicate member"},
      {"{\"g\":{\"rules\":[{\"id\":1},{\"id\":1,\"id\":2}]}}", "g.rules[1].id: duplicate member"},
      {"[[{\"\":1,\"\":2}]]", "[0][0].: duplicate member"},
      {"{\"a\":\"\xC3\x28\"}", "invalid JSON: malformed UTF-8 at byte 6"},
      {"\"\xED\xA0\x80\"", "invalid JSON: malformed UTF-8 at byte 1"},
      {"\"\xC0\xAF\"", "invalid JSON: malformed UTF-8 at byte 1"},
  };
  expect_rejections(cases);
}

TEST(StrictJson, RejectsSyntaxErrorsWithOffsetAndPath) {
  const Rejection cases[] = {
      {"{} x", "invalid JSON at byte 3"},                            // trailing garbage
      {"{}{}", "invalid JSON at byte 2"},                            // a second value
      {"\f{}", "invalid JSON at byte 0"},                            // form feed is not whitespace
      {"{}\v", "invalid JSON at byte 2"},
      {"\xC2\xA0{}", "invalid JSON at byte 0"},                      // no-break space
      {"{\"a\":tru}", "invalid JSON at byte 8 (in a)"},
      {"{\"a\":{\"b\":[1,2,}]}}", "invalid JSON at byte 15 (in a.b[2])"},
      {"{\"a\":1,}", "invalid JSON at byte 7 (in a)"},
      {"[01]", "invalid JSON at byte 2 (in [1])"},  // "0" read, then "1"
      {"\"\\uD800\"", "invalid JSON at byte 7"},                     // lone surrogate escape
      {"{\"a\":\"x\ny\"}", "invalid JSON at byte 7 (in a)"},         // raw control character
      {"// c\n{}", "invalid JSON at byte 0"},                        // no comments
      {"NaN", "invalid JSON at byte 0"},
  };
  expect_rejections(cases);
}

TEST(StrictJson, ErrorTextsNeverEchoStringValues) {
  const std::string secret = "sk-secret-token";
  const std::string inputs[] = {
      "{\"api_token\":\"" + secret + "\" trailing}",
      "{\"api_token\":\"" + secret + "\u0001\"}",
      "{\"api_token\":\"" + secret,
      "[\"" + secret + "\"," + secret + "]",
      // A damaged byte turns a value into a member name: it is never named,
      // because no colon followed it.
      "{\"api_token\":{\"" + secret + "\",\"x\":1}}",
      "{\"a\":1,\"" + secret + "\"}",
      "{\"" + secret + "\" 1}",
  };
  for (const auto& input : inputs) {
    const auto parsed = parse_strict_json(input);
    ASSERT_FALSE(parsed.has_value()) << input;
    EXPECT_EQ(parsed.error().find("secret"), std::string::npos) << parsed.error();
  }
}

TEST(StrictJson, LimitsNestingDepth) {
  const std::string deep_ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parse_strict_json(deep_ok).has_value());
  const std::string too_deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  const auto parsed = parse_strict_json(too_deep);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), "invalid JSON: nested deeper than 256 levels");
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_FALSE(parse_strict_json(std::string(200000, '[')).has_value());
}

TEST(StrictJson, ManyDistinctMembersStayLinear) {
  std::string text = "{";
  for (int i = 0; i < 50000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  text += "}";
  const auto parsed = parse_strict_json(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->size(), 50000U);
  EXPECT_EQ(parsed->items().begin().key(), "k0");
}

}  // namespace
}  // namespace velutrin
