#include "commands/arguments.h"

#include <gtest/gtest.h>

namespace velutrin::commands {
namespace {

struct DecodeCase {
  ArgType type;
  std::string_view json;  // empty: key absent
  bool valid;
};

TEST(ArgumentDecoding, AcceptsOnlyTheExactShapeOfEachType) {
  using enum ArgType;
  const DecodeCase table[] = {
      {u32, "0", true},           {u32, "4294967295", true},   {u32, "-1", false},
      {u32, "1.5", false},        {u32, "5.0", false},         {u32, "4294967296", false},
      {u32, "\"5\"", false},      {u32, "null", false},        {u32, "", false},
      {u32, "{}", false},         {u32, "true", false},
      {i32, "-2147483648", true}, {i32, "2147483647", true},   {i32, "-1", true},
      {i32, "2147483648", false}, {i32, "-2147483649", false}, {i32, "1.5", false},
      {i32, "5.0", false},        {i32, "\"5\"", false},
      {u64, "18446744073709551615", true}, {u64, "0", true},   {u64, "-1", false},
      {u64, "1.5", false},        {u64, "5.0", false},         {u64, "null", false},
      {u64, "", false},
      {text, "\"a\"", true},      {text, "\"\"", true},        {text, "5", false},
      {text, "null", false},      {text, "[]", false},         {text, "{}", false},
      {text, "", false},
      {boolean, "true", true},    {boolean, "false", true},    {boolean, "0", false},
      {boolean, "\"true\"", false}, {boolean, "null", false},
      {optional_text, "", true},  {optional_text, "null", true}, {optional_text, "\"x\"", true},
      {optional_text, "5", false}, {optional_text, "{}", false},
      {optional_u64, "", true},   {optional_u64, "null", true}, {optional_u64, "3", true},
      {optional_u64, "-3", false}, {optional_u64, "1.5", false}, {optional_u64, "\"3\"", false},
      {settings_record, "{}", true}, {settings_record, "[]", true}, {settings_record, "null", false},
      {settings_record, "\"{}\"", false}, {settings_record, "", false},
      {optional_settings_record, "", true}, {optional_settings_record, "null", true},
      {optional_settings_record, "{}", true}, {optional_settings_record, "[]", true},
      {optional_settings_record, "5", false},
  };
  for (const auto& row : table) {
    const Json args = row.json.empty() ? Json::object() : Json{{"value", Json::parse(row.json)}};
    const auto decoded = decode_args("test_command", {{"value", row.type}}, args, {});
    EXPECT_EQ(decoded.has_value(), row.valid)
        << "type " << static_cast<int>(row.type) << " value " << (row.json.empty() ? "absent" : row.json);
  }
}

TEST(ArgumentDecoding, DecodedValuesAreThoseSent) {
  const Json args = Json::parse(R"({"a":"x","b":true,"c":7,"d":-7,"e":18446744073709551615,"f":null,"app":1})");
  const auto decoded = decode_args("cmd",
                                   {{"a", ArgType::text},
                                    {"b", ArgType::boolean},
                                    {"c", ArgType::u32},
                                    {"d", ArgType::i32},
                                    {"e", ArgType::u64},
                                    {"f", ArgType::optional_text},
                                    {"g", ArgType::optional_u64}},
                                   args, {});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->text("a"), "x");
  EXPECT_TRUE(decoded->boolean("b"));
  EXPECT_EQ(decoded->u32("c"), 7U);
  EXPECT_EQ(decoded->i32("d"), -7);
  EXPECT_EQ(decoded->u64("e"), 18446744073709551615ULL);
  EXPECT_EQ(decoded->optional_text("f"), std::nullopt);
  EXPECT_EQ(decoded->optional_u64("g"), std::nullopt);
}

TEST(ArgumentDecoding, TheFirstInvalidParameterIsNamedWithTheCommand) {
  const Json args = Json::parse(R"({"actionIndex":1.5,"text":5})");
  const auto decoded =
      decode_args("append_editor_history", {{"actionIndex", ArgType::u32}, {"text", ArgType::text}}, args, {});
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(),
            "invalid args `actionIndex` for command `append_editor_history`: expected an integer from 0 to "
            "4294967295, found a number with a fraction part");
  const auto missing = decode_args("delete_clipboard_entry", {{"entryId", ArgType::text}}, Json::object(), {});
  EXPECT_EQ(missing.error(), "command delete_clipboard_entry missing required key entryId");
}

TEST(ArgumentDecoding, ChannelsComeFromTheCallNotTheValue) {
  std::vector<std::string> sent;
  const std::map<std::string, platform::Channel, std::less<>> channels{
      {"onProgress", platform::Channel([&sent](std::string payload) { sent.push_back(payload); })}};
  const Json args = Json::parse(R"({"onProgress":{"__channel":3}})");
  const auto decoded = decode_args("download", {{"onProgress", ArgType::channel}}, args, channels);
  ASSERT_TRUE(decoded);
  decoded->channel("onProgress").send("{\"done\":1}");
  EXPECT_EQ(sent, std::vector<std::string>{"{\"done\":1}"});
  EXPECT_FALSE(decode_args("download", {{"onProgress", ArgType::channel}}, Json{{"onProgress", 3}}, {}));
}

}  // namespace
}  // namespace velutrin::commands
