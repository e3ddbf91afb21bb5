/*
 * Repairs a settings record in place, one group of members per helper. The hotkey helpers replace
 * combinations they rule out with fixed ones, and the list helpers drop retired text rules and
 * restore absent built-in remap rules. The steps touch separate members, so none relies on
 * another's result.
 */
#include "config/normalize.h"

#include <algorithm>
#include <string_view>

#include "config/defaults.h"
#include "config/ui_language.h"

namespace velutrin::config {
namespace {

constexpr std::uint32_t kVkSnapshot = 44;  // Print Screen
constexpr std::uint32_t kVkCapital = 20;   // Caps Lock
constexpr std::uint32_t kVkC = 67;

// First clears a key that is itself a modifier, then insists on two modifiers. Ctrl+Alt with key
// 17 keeps its modifiers and gets key 0.
void normalize_voice_hotkey(GeneralConfig& general) {
  const bool any_modifier =
      general.voice_hotkey_ctrl_enabled || general.voice_hotkey_alt_enabled || general.voice_hotkey_shift_enabled;
  if (any_modifier) {
    if (is_modifier_vk(general.voice_hotkey_vk) || is_modifier_scan_code(general.voice_hotkey_scan_code)) {
      general.voice_hotkey_vk = 0;
      general.voice_hotkey_scan_code = 0;
    }
  } else {
    general.voice_hotkey_ctrl_enabled = true;
    general.voice_hotkey_shift_enabled = true;
    general.voice_hotkey_vk = 0;
    general.voice_hotkey_scan_code = 0;
  }
  const int modifiers = int{general.voice_hotkey_ctrl_enabled} + int{general.voice_hotkey_alt_enabled} +
                        int{general.voice_hotkey_shift_enabled};
  // A single modifier loses its key as well: Alt with key 65 ends as Ctrl+Shift with key 0. After
  // the branch for no modifiers the count is already 2, so this is skipped.
  if (modifiers < 2) {
    general.voice_hotkey_ctrl_enabled = true;
    general.voice_hotkey_shift_enabled = true;
    general.voice_hotkey_alt_enabled = false;
    general.voice_hotkey_vk = 0;
    general.voice_hotkey_scan_code = 0;
  }
}

// Only the key and scan code change; the chosen modifier flags stay.
void normalize_screenshot_hotkey(GeneralConfig& general) {
  if (is_modifier_vk(general.screenshot_hotkey_vk) || is_modifier_scan_code(general.screenshot_hotkey_scan_code)) {
    general.screenshot_hotkey_vk = kVkSnapshot;
    general.screenshot_hotkey_scan_code = 0;
  }
}

void normalize_clipboard_history_hotkey(GeneralConfig& general) {
  if (general.clipboard_history_hotkey_vk != kVkCapital) return;
  general.clipboard_history_hotkey_ctrl = false;
  general.clipboard_history_hotkey_alt = false;
  general.clipboard_history_hotkey_shift = false;
  general.clipboard_history_hotkey_win = true;
  general.clipboard_history_hotkey_vk = kVkC;
  general.clipboard_history_hotkey_scan_code = 0;
}

// The comparison is exact, so "Dark" also becomes "system".
void normalize_theme(GeneralConfig& general) {
  if (general.theme != "dark" && general.theme != "system" && general.theme != "light") {
    general.theme = default_theme();
  }
}

// The capital-Zhe-to-colon correction was once a pair of text rules; it is
// the switch `zhe_to_colon_enabled` now.
bool is_retired_text_rule(const TextReplacementConfig& rule) {
  // Either the id or the whole source text is enough, so a rule with another id goes too if its
  // source is exactly one of these; a longer source stays.
  return rule.id == "text_zhe_colon" || rule.id == "text_zhe_paren_smiley" || rule.source == "Ж" ||
         rule.source == "Ж)";
}

// Only the id is compared: a built-in rule that was disabled or edited stays as it is, while a
// deleted one returns at the end of the list.
void append_missing_built_in_rules(GeneralConfig& general) {
  for (KeyReplacementConfig& built_in : default_key_replacements()) {
    const bool present = std::any_of(general.key_replacements.begin(), general.key_replacements.end(),
                                     [&](const KeyReplacementConfig& rule) { return rule.id == built_in.id; });
    if (!present) general.key_replacements.push_back(std::move(built_in));
  }
}

}  // namespace

bool is_modifier_vk(std::uint32_t vk) {
  return vk == 16 || vk == 17 || vk == 18 || vk == 91 || vk == 92 || (vk >= 160 && vk <= 165);
}

bool is_modifier_scan_code(std::uint32_t scan_code) {
  // The mask drops the extended prefix: 0xE01D becomes 0x1D, which is 29. A scan code of 0 matches
  // nothing, so an unset one passes.
  switch (scan_code & 0xFFU) {
    case 29:
    case 42:
    case 54:
    case 56:
    case 91:
    case 92:
      return true;
    default:
      return false;
  }
}

void normalize_app_config(AppConfig& config) {
  GeneralConfig& general = config.general;
  general.ui_language = normalize_ui_language(general.ui_language);
  normalize_voice_hotkey(general);
  normalize_screenshot_hotkey(general);
  normalize_clipboard_history_hotkey(general);
  normalize_theme(general);
  std::erase_if(general.text_replacements, is_retired_text_rule);
  append_missing_built_in_rules(general);
}

}  // namespace velutrin::config
