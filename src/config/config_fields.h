// The members of each settings record, in their stored order, as one list
// that the reader, the writers and the tests share:
//   for_each_field(record, [](std::string_view name, auto& member) { ... });
// The visitor sees `const` members when the record is const.
#pragma once

#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "config/app_config.h"

namespace velutrin::config {

// A const record makes `Self` deduce as `const AppConfig`; `remove_const_t` strips that, so one
// overload serves readers and writers alike. The constraints of the overloads name different
// records, so the record's type alone selects the list.
template <class Self, class Visitor>
  requires std::same_as<std::remove_const_t<Self>, AppConfig>
void for_each_field(Self& record, Visitor&& visit) {
  // The order of the calls is part of the format: the positional array form gives element 0 to the
  // first call and element 1 to the second.
  visit("actions", record.actions);
  visit("general", record.general);
}

// From the positional form `[3, 5]` the reader takes `language_index` 3 and `editor_action_index`
// 5; swapping the two calls would silently swap them, as both are unsigned numbers.
template <class Self, class Visitor>
  requires std::same_as<std::remove_const_t<Self>, ActionsConfig>
void for_each_field(Self& record, Visitor&& visit) {
  visit("language_index", record.language_index);
  visit("editor_action_index", record.editor_action_index);
}

// These members are optionals, so a visitor needs a case for `std::optional<std::string>`: the
// writer prints an absent one as `null`, and the reader accepts `null` for it.
template <class Self, class Visitor>
  requires std::same_as<std::remove_const_t<Self>, AccessibilityShortcutsBackup>
void for_each_field(Self& record, Visitor&& visit) {
  visit("sticky_keys_flags", record.sticky_keys_flags);
  visit("keyboard_response_flags", record.keyboard_response_flags);
  visit("toggle_keys_flags", record.toggle_keys_flags);
}

// Each key is a literal typed apart from its member, and visitors are generic, so a key paired
// with the wrong member of the same type still compiles. Change key and member together.
template <class Self, class Visitor>
  requires std::same_as<std::remove_const_t<Self>, KeyReplacementConfig>
void for_each_field(Self& record, Visitor&& visit) {
  visit("id", record.id);
  visit("enabled", record.enabled);
  visit("device", record.device);
  visit("source_modifier", record.source_modifier);
  visit("source_key", record.source_key);
  visit("target_modifier", record.target_modifier);
  visit("target_key", record.target_key);
  // Being last, this is the first member a short positional array omits: seven values fill
  // everything up to `target_key` and leave the description empty.
  visit("description", record.description);
}

// Shares its first two keys and its last with the remap rule, but the positions differ: element 2
// is `source` here and `device` there.
template <class Self, class Visitor>
  requires std::same_as<std::remove_const_t<Self>, TextReplacementConfig>
void for_each_field(Self& record, Visitor&& visit) {
  visit("id", record.id);
  visit("enabled", record.enabled);
  visit("source", record.source);
  visit("target", record.target);
  visit("description", record.description);
}

// A member added to GeneralConfig but not to this list still compiles and still counts in `==`,
// yet it is neither read, written nor carried over by with_changes_of(). Inserting one in the
// middle shifts the position of every later member in the array form; adding it at the end does
// not.
template <class Self, class Visitor>
  requires std::same_as<std::remove_const_t<Self>, GeneralConfig>
void for_each_field(Self& record, Visitor&& visit) {
  visit("clipboard_utm_cleanup", record.clipboard_utm_cleanup);
  visit("clipboard_trim_query", record.clipboard_trim_query);
  visit("block_touchpad", record.block_touchpad);
  visit("launch_on_windows_startup_enabled", record.launch_on_windows_startup_enabled);
  visit("start_in_tray_enabled", record.start_in_tray_enabled);
  visit("show_settings_on_startup_enabled", record.show_settings_on_startup_enabled);
  visit("ai_hotkeys_enabled", record.ai_hotkeys_enabled);
  // Here the key comes before its modifiers, while the clipboard, voice and screenshot hotkeys
  // list the modifiers first. Making the groups alike would change the positions.
  visit("alt_y_hotkey_vk", record.alt_y_hotkey_vk);
  visit("alt_y_hotkey_ctrl", record.alt_y_hotkey_ctrl);
  visit("alt_y_hotkey_alt", record.alt_y_hotkey_alt);
  visit("alt_y_hotkey_shift", record.alt_y_hotkey_shift);
  visit("alt_n_hotkey_vk", record.alt_n_hotkey_vk);
  visit("alt_n_hotkey_ctrl", record.alt_n_hotkey_ctrl);
  visit("alt_n_hotkey_alt", record.alt_n_hotkey_alt);
  visit("alt_n_hotkey_shift", record.alt_n_hotkey_shift);
  visit("remap_hotkeys_enabled", record.remap_hotkeys_enabled);
  visit("mac_hotkeys_enabled", record.mac_hotkeys_enabled);
  visit("system_hotkeys_enabled", record.system_hotkeys_enabled);
  visit("mouse_side_buttons_enabled", record.mouse_side_buttons_enabled);
  visit("horizontal_wheel_enabled", record.horizontal_wheel_enabled);
  visit("clipboard_history_hotkeys_enabled", record.clipboard_history_hotkeys_enabled);
  visit("clipboard_history_hotkey_ctrl", record.clipboard_history_hotkey_ctrl);
  visit("clipboard_history_hotkey_alt", record.clipboard_history_hotkey_alt);
  visit("clipboard_history_hotkey_shift", record.clipboard_history_hotkey_shift);
  visit("clipboard_history_hotkey_win", record.clipboard_history_hotkey_win);
  visit("clipboard_history_hotkey_vk", record.clipboard_history_hotkey_vk);
  visit("clipboard_history_hotkey_scan_code", record.clipboard_history_hotkey_scan_code);
  visit("chrome_hotkeys_enabled", record.chrome_hotkeys_enabled);
  visit("force_capslock_off_enabled", record.force_capslock_off_enabled);
  visit("auto_layout_switch_enabled", record.auto_layout_switch_enabled);
  visit("accidental_shift_correction_enabled", record.accidental_shift_correction_enabled);
  visit("auto_layout_switch_skip_terminals_enabled", record.auto_layout_switch_skip_terminals_enabled);
  visit("clipboard_history_enabled", record.clipboard_history_enabled);
  visit("modifier_watchdog_enabled", record.modifier_watchdog_enabled);
  visit("disable_windows_accessibility_shortcuts_enabled", record.disable_windows_accessibility_shortcuts_enabled);
  visit("voice_enabled", record.voice_enabled);
  visit("voice_hotkey_ctrl_enabled", record.voice_hotkey_ctrl_enabled);
  visit("voice_hotkey_alt_enabled", record.voice_hotkey_alt_enabled);
  visit("voice_hotkey_shift_enabled", record.voice_hotkey_shift_enabled);
  visit("voice_hotkey_vk", record.voice_hotkey_vk);
  visit("voice_hotkey_scan_code", record.voice_hotkey_scan_code);
  visit("voice_dictation_sounds_enabled", record.voice_dictation_sounds_enabled);
  visit("voice_restore_clipboard", record.voice_restore_clipboard);
  visit("voice_live_mode_enabled", record.voice_live_mode_enabled);
  // Visited like any other text, so a visitor that prints members prints the token too, in
  // whatever form the record holds it.
  visit("api_token", record.api_token);
  visit("ui_language", record.ui_language);
  visit("theme", record.theme);
  visit("screenshots_enabled", record.screenshots_enabled);
  visit("screenshot_copy_to_clipboard", record.screenshot_copy_to_clipboard);
  visit("screenshot_save_enabled", record.screenshot_save_enabled);
  visit("screenshot_save_folder", record.screenshot_save_folder);
  visit("screenshot_hotkey_enabled", record.screenshot_hotkey_enabled);
  visit("screenshot_hotkey_ctrl", record.screenshot_hotkey_ctrl);
  visit("screenshot_hotkey_alt", record.screenshot_hotkey_alt);
  visit("screenshot_hotkey_shift", record.screenshot_hotkey_shift);
  visit("screenshot_hotkey_vk", record.screenshot_hotkey_vk);
  visit("screenshot_hotkey_scan_code", record.screenshot_hotkey_scan_code);
  visit("zhe_to_colon_enabled", record.zhe_to_colon_enabled);
  // A nested record is visited once, as a whole. A visitor that needs its members has to call
  // for_each_field() on it again, as the reader and writer do.
  visit("accessibility_shortcuts_backup", record.accessibility_shortcuts_backup);
  // Lists also arrive as one member: the visitor gets the vector, not its elements.
  visit("text_replacements", record.text_replacements);
  visit("key_replacements", record.key_replacements);
}

// The settings records: what for_each_field() accepts.
template <class T>
concept SettingsRecord =
    std::same_as<T, AppConfig> || std::same_as<T, ActionsConfig> || std::same_as<T, GeneralConfig> ||
    std::same_as<T, AccessibilityShortcutsBackup> || std::same_as<T, KeyReplacementConfig> ||
    std::same_as<T, TextReplacementConfig>;

// How many members a record has.
template <SettingsRecord Record>
[[nodiscard]] std::size_t field_count() {
  // Counts the visits instead of keeping a number by hand, so the reader's length limit follows
  // the lists above. Only direct members count: AppConfig gives 2, however many members its nested
  // records have.
  std::size_t count = 0;
  // The values are not looked at, so plain value-initialisation is enough even for GeneralConfig,
  // whose real defaults come from elsewhere.
  Record record{};
  for_each_field(record, [&count](std::string_view, const auto&) { ++count; });
  return count;
}

}  // namespace velutrin::config
