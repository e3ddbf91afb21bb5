// The strict reader shared by the settings file and set_app_config.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/defaults.h"

namespace velutrin::config {
namespace {

// The base handed to each read: members a document leaves out keep these values, so the expected
// records below start from it too.
AppConfig defaults() { return default_app_config("de"); }

// The name becomes part of the gtest test name, so it must be unique and hold only letters, digits
// and underscores.
struct Rejected {
  const char* name;
  std::string text;
};

class RejectedDocument : public ::testing::TestWithParam<Rejected> {};

// Only the refusal is checked here; the wording of errors has its own test below.
TEST_P(RejectedDocument, FailsTheWholeRead) {
  const auto read = parse_app_config(GetParam().text, defaults());
  EXPECT_FALSE(read.has_value()) << GetParam().name;
}

// Duplicate names fail even inside members the reader otherwise skips, and so does invalid UTF-8.
// An unsigned number must be written as plain digits: 1.0, 1e2 and -0 are refused although their
// values are whole, and 4294967296 is one above the 32-bit maximum. White space is only what JSON
// allows, so a form feed, a no-break space or a byte order mark before the braces is an error. A
// list given for a record may be shorter than the record but not longer: actions takes two values,
// so three fail.
INSTANTIATE_TEST_SUITE_P(
    Strictness, RejectedDocument,
    ::testing::Values(
        Rejected{"empty", ""}, Rejected{"only_white_space", " \n\t"},
        Rejected{"byte_order_mark", "\xEF\xBB\xBF{}"},
        Rejected{"duplicate_theme", R"({"general":{"theme":"dark","theme":"dark"}})"},
        Rejected{"duplicate_outer", R"({"actions":{},"actions":{}})"},
        Rejected{"duplicate_in_list_element", R"({"general":{"key_replacements":[{"id":"a","id":"b"}]}})"},
        Rejected{"duplicate_in_skipped_member", R"({"extra":{"x":1,"x":2}})"},
        Rejected{"text_for_bool", R"({"general":{"block_touchpad":"true"}})"},
        Rejected{"number_for_bool", R"({"general":{"block_touchpad":1}})"},
        Rejected{"null_for_bool", R"({"general":{"block_touchpad":null}})"},
        Rejected{"fraction_for_u32", R"({"general":{"voice_hotkey_vk":1.0}})"},
        Rejected{"negative_u32", R"({"general":{"voice_hotkey_vk":-1}})"},
        Rejected{"minus_zero_u32", R"({"general":{"voice_hotkey_vk":-0}})"},
        Rejected{"u32_too_large", R"({"general":{"voice_hotkey_vk":4294967296}})"},
        Rejected{"exponent_u32", R"({"general":{"voice_hotkey_vk":1e2}})"},
        Rejected{"text_for_u32", R"({"actions":{"language_index":"1"}})"},
        Rejected{"null_for_text", R"({"general":{"theme":null}})"},
        Rejected{"number_for_optional", R"({"general":{"accessibility_shortcuts_backup":{"sticky_keys_flags":510}}})"},
        Rejected{"object_for_list", R"({"general":{"text_replacements":{}}})"},
        Rejected{"null_for_record", R"({"general":null})"},
        Rejected{"text_for_record", R"({"actions":"0,0"})"},
        Rejected{"bad_list_element", R"({"general":{"text_replacements":[{"enabled":"no"}]}})"},
        Rejected{"number_list_element", R"({"general":{"key_replacements":[1]}})"},
        Rejected{"actions_array_too_long", R"({"actions":[1,2,3]})"},
        Rejected{"positional_wrong_type", R"({"actions":[true]})"},
        Rejected{"trailing_garbage", R"({} x)"}, Rejected{"two_documents", R"({}{})"},
        Rejected{"top_level_number", "1"}, Rejected{"top_level_string", R"("{}")"},
        Rejected{"invalid_utf8", "{\"general\":{\"theme\":\"\xC3\x28\"}}"},
        Rejected{"invalid_utf8_in_skipped_member", "{\"x\":\"\xFF\"}"},
        Rejected{"form_feed_white_space", "\f{}"}, Rejected{"no_break_space", "\xC2\xA0{}"},
        Rejected{"unterminated", R"({"general":{)"}),
    [](const ::testing::TestParamInfo<Rejected>& case_info) { return std::string(case_info.param.name); });

// The general record in the positional form: its member values in order.
Json positional_general(const GeneralConfig& general) {
  AppConfig config = defaults();
  config.general = general;
  // Goes through the real writer, so the values come in its member order. Json must keep that
  // order when parsing: sorted by name, the values would land in the wrong fields.
  const Json object = Json::parse(app_config_to_json(config))["general"];
  Json values = Json::array();
  for (const auto& [name, value] : object.items()) values.push_back(value);
  return values;
}

TEST(SettingsReader, PositionalRecordsTakeDefaultsForMissingTrailingValuesAndRejectExtraOnes) {
  Json values = positional_general(default_general_config("de"));
  // Pins the number of members in the general record. Adding or removing one changes this count
  // and the limit in the error text below.
  ASSERT_EQ(values.size(), 61U);
  Json document = {{"general", values}};
  const auto exact = read_app_config(document, defaults());
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->general, default_general_config("de"));

  values.push_back(true);
  // The document holds its own copy of the list, so the longer one has to be assigned again. The
  // 62nd value would suit a bool field; its position alone makes it an error.
  document["general"] = values;
  const auto longer = read_app_config(document, defaults());
  ASSERT_FALSE(longer.has_value());
  EXPECT_EQ(longer.error(), "general: expected at most 61 values");
}

TEST(SettingsReader, AcceptedDocuments) {
  // Uses EXPECT because an ASSERT macro returns void and would not compile in a lambda that
  // returns a config. After a failed read the empty AppConfig lets the remaining checks run.
  const auto read = [](std::string_view text) {
    auto config = parse_app_config(text, defaults());
    EXPECT_TRUE(config.has_value()) << text << ": " << (config ? "" : config.error());
    return config.value_or(AppConfig{});
  };

  EXPECT_EQ(read("{}"), defaults());
  EXPECT_EQ(read(" \t\r\n{} \r\n\t"), defaults());
  // Unknown members are skipped at the top and inside a record. Names match by exact case: if
  // "Theme" were taken for theme, its number would fail the read.
  EXPECT_EQ(read(R"({"unknown":{"deep":[1,{"x":null}]},"general":{"Theme":5,"extra":"x"}})"), defaults());

  // Three values fill the first three fields in declaration order; the fields after them keep
  // their defaults.
  const AppConfig first_three = read(R"({"general":[false,true,true]})");
  AppConfig expected = defaults();
  expected.general.clipboard_utm_cleanup = false;
  expected.general.clipboard_trim_query = true;
  expected.general.block_touchpad = true;
  EXPECT_EQ(first_three, expected);

  const AppConfig actions = read(R"({"actions":[5]})");
  EXPECT_EQ(actions.actions, (ActionsConfig{5, 0}));

  // The largest 32-bit value is still accepted, the other side of the u32_too_large case above.
  const AppConfig limits = read(R"({"actions":{"language_index":4294967295,"editor_action_index":0}})");
  EXPECT_EQ(limits.actions.language_index, 4294967295U);

  // Null is allowed for an optional member and leaves it unset, as does leaving it out; the same
  // null for a plain string such as theme is refused.
  const AppConfig optionals = read(
      R"({"general":{"accessibility_shortcuts_backup":{"sticky_keys_flags":"510","keyboard_response_flags":null}}})");
  EXPECT_EQ(optionals.general.accessibility_shortcuts_backup,
            (AccessibilityShortcutsBackup{"510", std::nullopt, std::nullopt}));

  // Records inside a list may be positional as well. Two values set the first two fields and the
  // other six come from the defaults of a rule. The list ends up with just the one element given.
  const AppConfig rules = read(R"({"general":{"key_replacements":[["my_rule",false]],"text_replacements":[]}})");
  ASSERT_EQ(rules.general.key_replacements.size(), 1U);
  EXPECT_EQ(rules.general.key_replacements[0],
            (KeyReplacementConfig{"my_rule", false, "keyboard", "Alt", "V", "Ctrl", "V", ""}));
  EXPECT_TRUE(rules.general.text_replacements.empty());

  const AppConfig utf8 = read("{\"general\":{\"screenshot_save_folder\":\"D:\\\\Снимки \\u00e9\"}}");
  EXPECT_EQ(utf8.general.screenshot_save_folder, "D:\\Снимки é");
}

TEST(SettingsReader, ErrorsNameThePathAndTypeButNeverTheValue) {
  // An unexpected success returns an empty string, so the comparison with the expected text fails
  // as well.
  const auto error_of = [](std::string_view text) {
    const auto config = parse_app_config(text, defaults());
    EXPECT_FALSE(config.has_value()) << text;
    return config ? std::string() : config.error();
  };
  EXPECT_EQ(error_of(R"({"general":{"block_touchpad":"SECRET-1"}})"), "general.block_touchpad: expected true or false");
  EXPECT_EQ(error_of(R"({"general":{"api_token":12345}})"), "general.api_token: expected a string");
  // Indexes count from zero: the empty first element is valid and takes defaults, so the error
  // points at element 1.
  EXPECT_EQ(error_of(R"({"general":{"key_replacements":[{},{"enabled":"SECRET-2"}]}})"),
            "general.key_replacements[1].enabled: expected true or false");
  // In a positional record the path gives the index of the value, not the name of the field.
  EXPECT_EQ(error_of(R"({"general":[true,"SECRET-3"]})"), "general[1]: expected true or false");
  EXPECT_EQ(error_of(R"({"actions":"SECRET-4"})"), "actions: expected an object or an array");
  // Checks only that neither of the two values shows up, leaving the wording of the duplicate
  // error open.
  const std::string duplicate = error_of(R"({"general":{"api_token":"SECRET-5","api_token":"SECRET-6"}})");
  EXPECT_EQ(duplicate.find("SECRET"), std::string::npos) << duplicate;
}

}  // namespace
}  // namespace velutrin::config
