// Normalisation of a loaded or applied settings record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/normalize.h"
#include "config/ui_language.h"

namespace velutrin::config {
namespace {

struct Case {
  const char* name;
  std::function<void(GeneralConfig&)> given;
  std::function<void(GeneralConfig&)> expected_change;  // applied to `given`'s result
};

GeneralConfig after(const std::function<void(GeneralConfig&)>& change) {
  GeneralConfig general = default_general_config("en");
  change(general);
  return general;
}

class Normalisation : public ::testing::TestWithParam<Case> {};

TEST_P(Normalisation, Table) {
  AppConfig config{.actions = {}, .general = after(GetParam().given)};
  normalize_app_config(config);
  GeneralConfig expected = after(GetParam().given);
  GetParam().expected_change(expected);
  EXPECT_EQ(config.general, expected);
}

void nothing(GeneralConfig&) {}

void voice(GeneralConfig& g, bool ctrl, bool alt, bool shift, std::uint32_t vk, std::uint32_t scan) {
  g.voice_hotkey_ctrl_enabled = ctrl;
  g.voice_hotkey_alt_enabled = alt;
  g.voice_hotkey_shift_enabled = shift;
  g.voice_hotkey_vk = vk;
  g.voice_hotkey_scan_code = scan;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Normalisation,
    ::testing::Values(
        Case{"defaults_unchanged", nothing, nothing},
        Case{"language_trimmed_and_lowered", [](auto& g) { g.ui_language = "  RU-ru\t"; },
             [](auto& g) { g.ui_language = "ru"; }},
        Case{"language_unknown_is_english", [](auto& g) { g.ui_language = "pt"; },
             [](auto& g) { g.ui_language = "en"; }},
        Case{"language_empty_is_english_not_system", [](auto& g) { g.ui_language = ""; },
             [](auto& g) { g.ui_language = "en"; }},
        Case{"voice_alt_alone_with_key", [](auto& g) { voice(g, false, true, false, 65, 30); },
             [](auto& g) { voice(g, true, false, true, 0, 0); }},
        Case{"voice_ctrl_alt_with_modifier_key", [](auto& g) { voice(g, true, true, false, 16, 0); },
             [](auto& g) { voice(g, true, true, false, 0, 0); }},
        Case{"voice_ctrl_alt_without_key", [](auto& g) { voice(g, true, true, false, 0, 0); }, nothing},
        Case{"voice_ctrl_shift_with_letter", [](auto& g) { voice(g, true, false, true, 86, 47); }, nothing},
        Case{"voice_no_modifier", [](auto& g) { voice(g, false, false, false, 65, 30); },
             [](auto& g) { voice(g, true, false, true, 0, 0); }},
        Case{"voice_modifier_scan_code", [](auto& g) { voice(g, true, true, true, 90, 0x138); },
             [](auto& g) { voice(g, true, true, true, 0, 0); }},
        Case{"voice_right_windows_key", [](auto& g) { voice(g, false, true, true, 92, 0); },
             [](auto& g) { voice(g, false, true, true, 0, 0); }},
        Case{"voice_shift_alone_modifier_key", [](auto& g) { voice(g, false, false, true, 165, 0); },
             [](auto& g) { voice(g, true, false, true, 0, 0); }},
        Case{"screenshot_modifier_key", [](auto& g) { g.screenshot_hotkey_vk = 164; g.screenshot_hotkey_ctrl = true; },
             [](auto& g) { g.screenshot_hotkey_vk = 44; g.screenshot_hotkey_scan_code = 0; }},
        Case{"screenshot_extended_ctrl_scan", [](auto& g) { g.screenshot_hotkey_scan_code = 285; },
             [](auto& g) { g.screenshot_hotkey_vk = 44; g.screenshot_hotkey_scan_code = 0; }},
        Case{"screenshot_ordinary_key", [](auto& g) { g.screenshot_hotkey_vk = 83; g.screenshot_hotkey_scan_code = 31; },
             nothing},
        Case{"clipboard_caps_lock_becomes_win_c",
             [](auto& g) {
               g.clipboard_history_hotkey_vk = 20;
               g.clipboard_history_hotkey_ctrl = true;
               g.clipboard_history_hotkey_win = false;
               g.clipboard_history_hotkey_scan_code = 58;
             },
             [](auto& g) {
               g.clipboard_history_hotkey_vk = 67;
               g.clipboard_history_hotkey_ctrl = false;
               g.clipboard_history_hotkey_win = true;
               g.clipboard_history_hotkey_scan_code = 0;
             }},
        Case{"theme_is_case_sensitive", [](auto& g) { g.theme = "Dark"; }, [](auto& g) { g.theme = "system"; }},
        Case{"theme_light_kept", [](auto& g) { g.theme = "light"; }, nothing},
        Case{"retired_text_rules_removed_in_order",
             [](auto& g) {
               g.text_replacements = {{"keep_1", true, "a", "b", ""},
                                      {"text_zhe_colon", true, "x", ":", ""},
                                      {"custom_2", true, "Ж", ":", ""},
                                      {"keep_2", true, "ж", ":", ""},
                                      {"text_zhe_paren_smiley", false, "y", "", ""},
                                      {"custom_3", true, "Ж)", ":)", ""},
                                      {"keep_3", true, "Ж) ", "", ""}};
             },
             [](auto& g) {
               g.text_replacements = {{"keep_1", true, "a", "b", ""},
                                      {"keep_2", true, "ж", ":", ""},
                                      {"keep_3", true, "Ж) ", "", ""}};
             }},
        Case{"custom_rule_first_then_built_ins",
             [](auto& g) { g.key_replacements = {{"custom_1", true, "keyboard", "Alt", "Q", "Ctrl", "Q", ""}}; },
             [](auto& g) {
               auto built_in = default_key_replacements();
               g.key_replacements.insert(g.key_replacements.end(), built_in.begin(), built_in.end());
             }},
        Case{"disabled_built_in_stays_disabled", [](auto& g) { g.key_replacements[8].enabled = false; }, nothing},
        Case{"deleted_built_in_returns_at_the_end",
             [](auto& g) { g.key_replacements.erase(g.key_replacements.begin() + 7); },
             [](auto& g) { g.key_replacements.push_back(default_key_replacements()[7]); }},
        Case{"built_in_id_with_other_contents_untouched",
             [](auto& g) {
               g.key_replacements[0].target_key = "Z";
               std::swap(g.key_replacements[0], g.key_replacements[11]);
             },
             nothing}),
    [](const ::testing::TestParamInfo<Case>& case_info) { return std::string(case_info.param.name); });

TEST(UiLanguage, NormalisedNames) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ru", "ru"},           {"RU", "ru"},         {"russian", "ru"}, {" ru-RU ", "ru"}, {"Russian", "ru"},
      {"de", "de"},           {"de-DE", "de"},      {"GERMAN", "de"},  {"es", "es"},      {"es-ES", "es"},
      {"\u3000spanish\n", "es"}, {"en", "en"},      {"fr", "en"},      {"", "en"},        {"ru_RU", "en"},
      {"de-AT", "en"},        {"r u", "en"}};
  for (const auto& [tag, expected] : cases) EXPECT_EQ(normalize_ui_language(tag), expected) << '"' << tag << '"';
}

TEST(UiLanguage, SystemLanguageByPrimaryLanguage) {
  const std::vector<std::pair<platform::LangId, const char*>> cases = {
      {0x0419, "ru"}, {0x0816, "en"}, {0x0407, "de"}, {0x0C07, "de"}, {0x0C0A, "es"},
      {0x080A, "es"}, {0x0409, "en"}, {0x040C, "en"}, {0x0000, "en"}, {0xFC19, "ru"}};
  for (const auto& [id, expected] : cases) EXPECT_EQ(ui_language_for_lang_id(id), expected) << id;
}

}  // namespace
}  // namespace velutrin::config
