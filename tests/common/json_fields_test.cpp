#include "common/json_fields.h"

#include <gtest/gtest.h>

#include "common/json_path.h"

namespace velutrin {
namespace {

Json parse(std::string_view text) {
  auto parsed = parse_strict_json(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(Json());
}

TEST(JsonFields, U32AcceptsOnlyPlainIntegersInRange) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"0", 0U},          {"89", 89U},        {"4294967295", 4294967295U}, {"4294967296", std::nullopt},
      {"-1", std::nullopt}, {"-0", std::nullopt}, {"1.0", std::nullopt},    {"1e2", std::nullopt},
      {"0.5", std::nullopt}, {"\"7\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
      {"18446744073709551615", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = read_json_u32(parse(c.text), "general.voice_hotkey_vk");
    if (c.expected) {
      ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error();
      EXPECT_EQ(*read, *c.expected);
    } else {
      ASSERT_FALSE(read.has_value()) << c.text;
      EXPECT_EQ(read.error(), "general.voice_hotkey_vk: expected a whole number from 0 to 4294967295");
    }
  }
}

TEST(JsonFields, TypeErrorsNameThePathAndTheExpectedType) {
  struct Case {
    const char* text;
    std::string (*read)(const Json&);
    std::string expected;  // "" = accepted
  };
  auto bool_error = [](const Json& v) { auto r = read_json_bool(v, "general.enabled"); return r ? "" : r.error(); };
  auto text_error = [](const Json& v) { auto r = read_json_text(v, "general.theme"); return r ? "" : r.error(); };
  auto optional_error = [](const Json& v) {
    auto r = read_json_optional_text(v, "general.backup.sticky_keys_flags");
    return r ? "" : r.error();
  };
  const Case cases[] = {
      {"true", bool_error, ""},
      {"false", bool_error, ""},
      {"null", bool_error, "general.enabled: expected true or false"},
      {"1", bool_error, "general.enabled: expected true or false"},
      {"\"true\"", bool_error, "general.enabled: expected true or false"},
      {"\"dark\"", text_error, ""},
      {"null", text_error, "general.theme: expected a string"},
      {"[]", text_error, "general.theme: expected a string"},
      {"\"\"", optional_error, ""},
      {"null", optional_error, ""},
      {"false", optional_error, "general.backup.sticky_keys_flags: expected a string or null"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(parse(c.text)), c.expected) << c.text;
}

TEST(JsonFields, FieldFormStoresOnSuccessAndKeepsTheTargetOnError) {
  bool flag = false;
  std::uint32_t number = 5;
  std::string text = "keep";
  std::optional<std::string> optional = "set";

  EXPECT_TRUE(read_json_field(Json(true), "a", flag).has_value());
  EXPECT_TRUE(flag);
  EXPECT_FALSE(read_json_field(Json("x"), "a", flag).has_value());
  EXPECT_TRUE(flag);

  EXPECT_FALSE(read_json_field(parse("1.0"), "n", number).has_value());
  EXPECT_EQ(number, 5U);
  EXPECT_TRUE(read_json_field(parse("7"), "n", number).has_value());
  EXPECT_EQ(number, 7U);

  EXPECT_FALSE(read_json_field(Json(nullptr), "t", text).has_value());
  EXPECT_EQ(text, "keep");

  EXPECT_TRUE(read_json_field(Json(nullptr), "o", optional).has_value());
  EXPECT_FALSE(optional.has_value());
  EXPECT_TRUE(read_json_field(Json("v"), "o", optional).has_value());
  EXPECT_EQ(optional, "v");
}

TEST(JsonFields, ErrorsNeverEchoTheValue) {
  const auto read = read_json_bool(Json("sk-secret"), "general.api_token");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().find("secret"), std::string::npos);
}

TEST(JsonPath, JoinsMembersAndElements) {
  EXPECT_EQ(join_member_path("", "general"), "general");
  EXPECT_EQ(join_element_path(join_member_path("general", "key_replacements"), 2), "general.key_replacements[2]");
  EXPECT_EQ(join_member_path(join_element_path("", 0), "id"), "[0].id");
  EXPECT_EQ(expected_type_error("", "an object"), "expected an object");
}

}  // namespace
}  // namespace velutrin
