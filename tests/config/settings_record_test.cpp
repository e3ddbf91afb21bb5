// The settings record's defaults and the file's exact form.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/strict_json.h"
#include "config/config_fields.h"
#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/defaults.h"

namespace velutrin::config {
namespace {

// The file written for the default record on a German system, as the file
// format prescribes it: every member in stored order, two-space indentation,
// no line feed after the final brace.
constexpr std::string_view kDefaultFileGerman = R"golden(
{
  "actions": {
    "language_index": 0,
    "editor_action_index": 0
  },
  "general": {
    "clipboard_utm_cleanup": true,
    "clipboard_trim_query": false,
    "block_touchpad": false,
    "launch_on_windows_startup_enabled": true,
    "start_in_tray_enabled": true,
    "show_settings_on_startup_enabled": false,
    "ai_hotkeys_enabled": true,
    "alt_y_hotkey_vk": 89,
    "alt_y_hotkey_ctrl": false,
    "alt_y_hotkey_alt": true,
    "alt_y_hotkey_shift": false,
    "alt_n_hotkey_vk": 78,
    "alt_n_hotkey_ctrl": false,
    "alt_n_hotkey_alt": true,
    "alt_n_hotkey_shift": false,
    "remap_hotkeys_enabled": true,
    "mac_hotkeys_enabled": true,
    "system_hotkeys_enabled": true,
    "mouse_side_buttons_enabled": true,
    "horizontal_wheel_enabled": true,
    "clipboard_history_hotkeys_enabled": true,
    "clipboard_history_hotkey_ctrl": false,
    "clipboard_history_hotkey_alt": false,
    "clipboard_history_hotkey_shift": false,
    "clipboard_history_hotkey_win": true,
    "clipboard_history_hotkey_vk": 67,
    "clipboard_history_hotkey_scan_code": 0,
    "chrome_hotkeys_enabled": true,
    "force_capslock_off_enabled": true,
    "auto_layout_switch_enabled": true,
    "accidental_shift_correction_enabled": true,
    "auto_layout_switch_skip_terminals_enabled": true,
    "clipboard_history_enabled": true,
    "modifier_watchdog_enabled": true,
    "disable_windows_accessibility_shortcuts_enabled": true,
    "voice_enabled": true,
    "voice_hotkey_ctrl_enabled": true,
    "voice_hotkey_alt_enabled": false,
    "voice_hotkey_shift_enabled": true,
    "voice_hotkey_vk": 0,
    "voice_hotkey_scan_code": 0,
    "voice_dictation_sounds_enabled": true,
    "voice_restore_clipboard": true,
    "voice_live_mode_enabled": false,
    "api_token": "",
    "ui_language": "de",
    "theme": "system",
    "screenshots_enabled": true,
    "screenshot_copy_to_clipboard": true,
    "screenshot_save_enabled": true,
    "screenshot_save_folder": "",
    "screenshot_hotkey_enabled": true,
    "screenshot_hotkey_ctrl": false,
    "screenshot_hotkey_alt": false,
    "screenshot_hotkey_shift": false,
    "screenshot_hotkey_vk": 44,
    "screenshot_hotkey_scan_code": 0,
    "zhe_to_colon_enabled": true,
    "accessibility_shortcuts_backup": {
      "sticky_keys_flags": null,
      "keyboard_response_flags": null,
      "toggle_keys_flags": null
    },
    "text_replacements": [],
    "key_replacements": [
      {
        "id": "keyboard_alt_c_ctrl_c",
        "enabled": true,
        "device": "keyboard",
        "source_modifier": "Alt",
        "source_key": "C",
        "target_modifier": "Ctrl",
        "target_key": "C",
        "description": "Copy selected text"
      },
      {
        "id": "keyboard_alt_v_ctrl_v",
        "enabled": true,
        "device": "keyboard",
        "source_modifier": "Alt",
        "source_key": "V",
        "target_modifier": "Ctrl",
        "target_key": "V",
        "description": "Paste clipboard"
      },
      {
        "id": "keyboard_alt_x_ctrl_x",
        "enabled": true,
        "device": "keyboard",
        "source_modifier": "Alt",
        "source_key": "X",
        "target_modifier": "Ctrl",
        "target_key": "X",
        "description": "Cut selected text"
      },
      {
        "id": "keyboard_alt_z_ctrl_z",
        "enabled": true,
        "device": "keyboard",
        "source_modifier": "Alt",
        "source_key": "Z",
        "target_modifier": "Ctrl",
        "target_key": "Z",
        "description": "Undo"
      },
      {
        "id": "keyboard_alt_a_ctrl_a",
        "enabled": true,
        "device": "keyboard",
        "source_modifier": "Alt",
        "source_key": "A",
        "target_modifier": "Ctrl",
        "target_key": "A",
        "description": "Select all"
      },
      {
        "id": "keyboard_alt_r_ctrl_r",
        "enabled": true,
        "device": "keyboard",
        "source_modifier": "Alt",
        "source_key": "R",
        "target_modifier": "Ctrl",
        "target_key": "R",
        "description": "Refresh"
      },
      {
        "id": "keyboard_alt_w_ctrl_w",
        "enabled": true,
        "device": "keyboard",
        "source_modifier": "Alt",
        "source_key": "W",
        "target_modifier": "Ctrl",
        "target_key": "W",
        "description": "Close tab/window"
      },
      {
        "id": "keyboard_alt_f_ctrl_f",
        "enabled": true,
        "device": "keyboard",
        "source_modifier": "Alt",
        "source_key": "F",
        "target_modifier": "Ctrl",
        "target_key": "F",
        "description": "Find"
      },
      {
        "id": "mouse_x1_ctrl_w",
        "enabled": true,
        "device": "mouse",
        "source_modifier": "Mouse",
        "source_key": "X1",
        "target_modifier": "Ctrl",
        "target_key": "W",
        "description": "Mouse back side button closes tab"
      },
      {
        "id": "mouse_x2_alt_left",
        "enabled": true,
        "device": "mouse",
        "source_modifier": "Mouse",
        "source_key": "X2",
        "target_modifier": "Alt",
        "target_key": "Left",
        "description": "Mouse forward side button goes back"
      },
      {
        "id": "mouse_hwheel_left_alt_left",
        "enabled": true,
        "device": "mouse",
        "source_modifier": "Mouse",
        "source_key": "HWheelLeft",
        "target_modifier": "Alt",
        "target_key": "Left",
        "description": "Horizontal wheel left navigates back"
      },
      {
        "id": "mouse_hwheel_right_alt_right",
        "enabled": true,
        "device": "mouse",
        "source_modifier": "Mouse",
        "source_key": "HWheelRight",
        "target_modifier": "Alt",
        "target_key": "Right",
        "description": "Horizontal wheel right navigates forward"
      }
    ]
  }
})golden";

std::string golden_default_file() { return std::string(kDefaultFileGerman.substr(1)); }  // drop the first LF

TEST(SettingsFile, DefaultRecordIsWrittenByteForByte) {
  EXPECT_EQ(app_config_to_pretty_json(default_app_config("de")), golden_default_file());
}

TEST(SettingsFile, CompactFormIsTheSameMembersWithoutWhiteSpace) {
  const std::string compact = app_config_to_json(default_app_config("de"));
  std::string expected;
  bool in_string = false;
  for (std::size_t i = 0; i < kDefaultFileGerman.size(); ++i) {
    const char c = kDefaultFileGerman[i];
    if (c == '"' && kDefaultFileGerman[i - 1] != '\\') in_string = !in_string;
    if (!in_string && (c == ' ' || c == '\n')) continue;
    expected += c;
  }
  EXPECT_EQ(compact, expected);
  EXPECT_TRUE(compact.starts_with(R"({"actions":{"language_index":0,"editor_action_index":0},"general":{)"));
}

TEST(SettingsFile, WrittenRecordReadsBackEqual) {
  AppConfig config = default_app_config("ru");
  config.actions = {.language_index = 7, .editor_action_index = 4294967295U};
  config.general.api_token = "tok\"en\\\n\x01";
  config.general.screenshot_save_folder = "C:\\Users\\Пользователь\\Снимки";
  config.general.accessibility_shortcuts_backup = {"510", std::nullopt, "58"};
  config.general.text_replacements = {{.id = "custom_text_1", .enabled = false, .source = "omw",
                                       .target = "on my way", .description = "\t{}"}};
  config.general.key_replacements.resize(1);
  for (const bool pretty : {true, false}) {
    const std::string text = pretty ? app_config_to_pretty_json(config) : app_config_to_json(config);
    const auto read = parse_app_config(text, default_app_config("en"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, config);
  }
}

TEST(SettingsFile, EscapesOnlyQuoteBackslashAndControlCharacters) {
  AppConfig config = default_app_config("en");
  config.general.theme = "a\"b\\c\nd\x1f/é\x7f";
  EXPECT_NE(app_config_to_json(config).find(R"("theme":"a\"b\\c\nd\u001f/é)"
                                            "\x7f\""),
            std::string::npos);
}

TEST(SettingsFile, EmptyListOnTheKeyLineAndNullForAbsentOptionals) {
  const std::string text = app_config_to_pretty_json(default_app_config("en"));
  EXPECT_NE(text.find("\n    \"text_replacements\": [],\n"), std::string::npos);
  EXPECT_NE(text.find("\n      \"sticky_keys_flags\": null,\n"), std::string::npos);
}

TEST(SettingsRecord, DefaultsDependOnTheSystemLanguageOnly) {
  EXPECT_EQ(default_general_config("de").ui_language, "de");
  GeneralConfig german = default_general_config("de");
  german.ui_language = "en";
  EXPECT_EQ(german, default_general_config("en"));
  EXPECT_EQ(default_theme(), "system");
}

template <class Record>
std::vector<std::string> member_names() {
  std::vector<std::string> names;
  Record record{};
  for_each_field(record, [&](std::string_view name, const auto&) { names.emplace_back(name); });
  return names;
}

struct MemberKinds {
  int bools = 0;
  int u32s = 0;
  int texts = 0;
  int records = 0;
  int lists = 0;
  std::set<int> false_bools;  // 1-based member numbers
};

TEST(SettingsRecord, MemberCountsKindsAndFalseDefaults) {
  EXPECT_EQ(member_names<AppConfig>(), (std::vector<std::string>{"actions", "general"}));
  EXPECT_EQ(member_names<ActionsConfig>(), (std::vector<std::string>{"language_index", "editor_action_index"}));
  EXPECT_EQ(member_names<AccessibilityShortcutsBackup>(),
            (std::vector<std::string>{"sticky_keys_flags", "keyboard_response_flags", "toggle_keys_flags"}));
  EXPECT_EQ(member_names<KeyReplacementConfig>(),
            (std::vector<std::string>{"id", "enabled", "device", "source_modifier", "source_key", "target_modifier",
                                      "target_key", "description"}));
  EXPECT_EQ(member_names<TextReplacementConfig>(),
            (std::vector<std::string>{"id", "enabled", "source", "target", "description"}));

  MemberKinds kinds;
  int number = 0;
  const GeneralConfig defaults = default_general_config("en");
  for_each_field(defaults, [&](std::string_view, const auto& member) {
    using T = std::decay_t<decltype(member)>;
    ++number;
    if constexpr (std::is_same_v<T, bool>) {
      ++kinds.bools;
      if (!member) kinds.false_bools.insert(number);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      ++kinds.u32s;
    } else if constexpr (std::is_same_v<T, std::string>) {
      ++kinds.texts;
    } else if constexpr (std::is_same_v<T, AccessibilityShortcutsBackup>) {
      ++kinds.records;
    } else {
      ++kinds.lists;
    }
  });
  EXPECT_EQ(number, 61);
  EXPECT_EQ(kinds.bools, 46);
  EXPECT_EQ(kinds.u32s, 8);
  EXPECT_EQ(kinds.texts, 4);
  EXPECT_EQ(kinds.records, 1);
  EXPECT_EQ(kinds.lists, 2);
  EXPECT_EQ(kinds.false_bools, (std::set<int>{2, 3, 6, 9, 11, 13, 15, 22, 23, 24, 38, 44, 53, 54, 55}));
}

TEST(SettingsRecord, BuiltInRemapRules) {
  struct Row {
    const char* id;
    const char* device;
    const char* source_modifier;
    const char* source_key;
    const char* target_modifier;
    const char* target_key;
    const char* description;
  };
  const std::vector<Row> expected = {
      {"keyboard_alt_c_ctrl_c", "keyboard", "Alt", "C", "Ctrl", "C", "Copy selected text"},
      {"keyboard_alt_v_ctrl_v", "keyboard", "Alt", "V", "Ctrl", "V", "Paste clipboard"},
      {"keyboard_alt_x_ctrl_x", "keyboard", "Alt", "X", "Ctrl", "X", "Cut selected text"},
      {"keyboard_alt_z_ctrl_z", "keyboard", "Alt", "Z", "Ctrl", "Z", "Undo"},
      {"keyboard_alt_a_ctrl_a", "keyboard", "Alt", "A", "Ctrl", "A", "Select all"},
      {"keyboard_alt_r_ctrl_r", "keyboard", "Alt", "R", "Ctrl", "R", "Refresh"},
      {"keyboard_alt_w_ctrl_w", "keyboard", "Alt", "W", "Ctrl", "W", "Close tab/window"},
      {"keyboard_alt_f_ctrl_f", "keyboard", "Alt", "F", "Ctrl", "F", "Find"},
      {"mouse_x1_ctrl_w", "mouse", "Mouse", "X1", "Ctrl", "W", "Mouse back side button closes tab"},
      {"mouse_x2_alt_left", "mouse", "Mouse", "X2", "Alt", "Left", "Mouse forward side button goes back"},
      {"mouse_hwheel_left_alt_left", "mouse", "Mouse", "HWheelLeft", "Alt", "Left",
       "Horizontal wheel left navigates back"},
      {"mouse_hwheel_right_alt_right", "mouse", "Mouse", "HWheelRight", "Alt", "Right",
       "Horizontal wheel right navigates forward"},
  };
  const auto rules = default_key_replacements();
  ASSERT_EQ(rules.size(), expected.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(rules[i], (KeyReplacementConfig{expected[i].id, true, expected[i].device, expected[i].source_modifier,
                                              expected[i].source_key, expected[i].target_modifier,
                                              expected[i].target_key, expected[i].description}));
  }
  EXPECT_EQ(default_general_config("en").key_replacements, rules);
  EXPECT_EQ(default_key_replacement(),
            (KeyReplacementConfig{"", true, "keyboard", "Alt", "V", "Ctrl", "V", ""}));
}

TEST(SettingsRecord, RecordsReadFromAlmostNothingTakeTheirDefaults) {
  const auto rule = read_key_replacement(Json::parse(R"({"id":"custom_1"})"));
  ASSERT_TRUE(rule.has_value()) << rule.error();
  EXPECT_EQ(*rule, (KeyReplacementConfig{"custom_1", true, "keyboard", "Alt", "V", "Ctrl", "V", ""}));

  const auto text_rule = read_text_replacement(Json::object());
  ASSERT_TRUE(text_rule.has_value()) << text_rule.error();
  EXPECT_EQ(*text_rule, (TextReplacementConfig{"", true, "", "", ""}));

  const auto general = read_general_config(Json::object(), default_general_config("es"));
  ASSERT_TRUE(general.has_value()) << general.error();
  EXPECT_EQ(*general, default_general_config("es"));

  const auto app = read_app_config(Json::object(), default_app_config("es"));
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_EQ(app->actions, (ActionsConfig{0, 0}));
  EXPECT_EQ(app->general, default_general_config("es"));
}

}  // namespace
}  // namespace velutrin::config
