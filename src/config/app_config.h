// The persistent user settings: one record with its nested records, in the
// order their members are stored. Member names are also the JSON keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velutrin::config {

// The AI editor page's last choices.
struct ActionsConfig {
  std::uint32_t language_index = 0;
  std::uint32_t editor_action_index = 0;

  friend bool operator==(const ActionsConfig&, const ActionsConfig&) = default;
};

// The user's own accessibility `Flags` values, kept while the accessibility
// policy holds them; absent means nothing is kept.
struct AccessibilityShortcutsBackup {
  std::optional<std::string> sticky_keys_flags;
  std::optional<std::string> keyboard_response_flags;
  std::optional<std::string> toggle_keys_flags;

  friend bool operator==(const AccessibilityShortcutsBackup&, const AccessibilityShortcutsBackup&) = default;
};

// One key or mouse remap rule. A member missing when read takes the value
// given here (an enabled Alt+V -> Ctrl+V keyboard rule).
struct KeyReplacementConfig {
  std::string id;
  bool enabled = true;
  std::string device = "keyboard";
  std::string source_modifier = "Alt";
  std::string source_key = "V";
  std::string target_modifier = "Ctrl";
  std::string target_key = "V";
  std::string description;

  friend bool operator==(const KeyReplacementConfig&, const KeyReplacementConfig&) = default;
};

// One text replacement rule.
struct TextReplacementConfig {
  std::string id;
  bool enabled = true;
  std::string source;
  std::string target;
  std::string description;

  friend bool operator==(const TextReplacementConfig&, const TextReplacementConfig&) = default;
};

// Member initialisers are the defaults, except the two that are not
// constants: `ui_language` (the system's interface language) and
// `key_replacements` (the built-in rules). Build a default record with
// default_general_config(), never with GeneralConfig{}.
struct GeneralConfig {
  bool clipboard_utm_cleanup = true;
  bool clipboard_trim_query = false;
  bool block_touchpad = false;
  bool launch_on_windows_startup_enabled = true;
  bool start_in_tray_enabled = true;
  bool show_settings_on_startup_enabled = false;
  bool ai_hotkeys_enabled = true;
  std::uint32_t alt_y_hotkey_vk = 89;
  bool alt_y_hotkey_ctrl = false;
  bool alt_y_hotkey_alt = true;
  bool alt_y_hotkey_shift = false;
  std::uint32_t alt_n_hotkey_vk = 78;
  bool alt_n_hotkey_ctrl = false;
  bool alt_n_hotkey_alt = true;
  bool alt_n_hotkey_shift = false;
  bool remap_hotkeys_enabled = true;
  bool mac_hotkeys_enabled = true;
  bool system_hotkeys_enabled = true;  // shown on the settings page only
  bool mouse_side_buttons_enabled = true;
  bool horizontal_wheel_enabled = true;
  bool clipboard_history_hotkeys_enabled = true;
  bool clipboard_history_hotkey_ctrl = false;
  bool clipboard_history_hotkey_alt = false;
  bool clipboard_history_hotkey_shift = false;
  bool clipboard_history_hotkey_win = true;
  std::uint32_t clipboard_history_hotkey_vk = 67;
  std::uint32_t clipboard_history_hotkey_scan_code = 0;
  bool chrome_hotkeys_enabled = true;
  bool force_capslock_off_enabled = true;
  bool auto_layout_switch_enabled = true;
  bool accidental_shift_correction_enabled = true;
  bool auto_layout_switch_skip_terminals_enabled = true;
  bool clipboard_history_enabled = true;
  bool modifier_watchdog_enabled = true;
  bool disable_windows_accessibility_shortcuts_enabled = true;
  bool voice_enabled = true;
  bool voice_hotkey_ctrl_enabled = true;
  bool voice_hotkey_alt_enabled = false;
  bool voice_hotkey_shift_enabled = true;
  std::uint32_t voice_hotkey_vk = 0;
  std::uint32_t voice_hotkey_scan_code = 0;
  bool voice_dictation_sounds_enabled = true;
  bool voice_restore_clipboard = true;
  bool voice_live_mode_enabled = false;
  std::string api_token;  // clear in memory; protected in the file
  std::string ui_language;
  std::string theme = "system";
  bool screenshots_enabled = true;
  bool screenshot_copy_to_clipboard = true;
  bool screenshot_save_enabled = true;
  std::string screenshot_save_folder;
  bool screenshot_hotkey_enabled = true;
  bool screenshot_hotkey_ctrl = false;
  bool screenshot_hotkey_alt = false;
  bool screenshot_hotkey_shift = false;
  std::uint32_t screenshot_hotkey_vk = 44;
  std::uint32_t screenshot_hotkey_scan_code = 0;
  bool zhe_to_colon_enabled = true;
  AccessibilityShortcutsBackup accessibility_shortcuts_backup;
  std::vector<TextReplacementConfig> text_replacements;
  std::vector<KeyReplacementConfig> key_replacements;

  friend bool operator==(const GeneralConfig&, const GeneralConfig&) = default;
};

struct AppConfig {
  ActionsConfig actions;
  GeneralConfig general;

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

}  // namespace velutrin::config
