#include "keyboard_hook/hook_hotkey_matchers.h"

#include "input/modifier_keys.h"

namespace velutrin::keyboard_hook {

HookHotkeyTable HookHotkeyTable::from_config(const config::GeneralConfig& g) {
  HookHotkeyTable table;
  table.screenshot_enabled = g.screenshots_enabled && g.screenshot_hotkey_enabled;
  table.screenshot = {g.screenshot_hotkey_ctrl, g.screenshot_hotkey_alt, g.screenshot_hotkey_shift, false,
                      g.screenshot_hotkey_vk, g.screenshot_hotkey_scan_code};
  table.clipboard_enabled = g.remap_hotkeys_enabled && g.clipboard_history_hotkeys_enabled &&
                            g.clipboard_history_enabled && g.clipboard_history_hotkey_vk != platform::vk::capital;
  table.clipboard = {g.clipboard_history_hotkey_ctrl, g.clipboard_history_hotkey_alt,
                     g.clipboard_history_hotkey_shift, g.clipboard_history_hotkey_win,
                     g.clipboard_history_hotkey_vk,   g.clipboard_history_hotkey_scan_code};
  return table;
}

bool HookHotkeyTable::clipboard_is_win_c() const {
  return clipboard.win && !clipboard.ctrl && !clipboard.alt && !clipboard.shift && clipboard.vk == 'C' &&
         clipboard.scan_code == 0;
}

input::HotkeyChord hook_chord(const input::HotkeyParts& hotkey) {
  const auto key = static_cast<platform::VirtualKey>(hotkey.vk);
  const bool modifier = input::is_modifier_key(key) || hotkey.vk > 0xFFFFU;
  input::HotkeyChord chord;
  if (hotkey.scan_code != 0 && !modifier) {
    chord.mode = input::HotkeyChord::by_scan_code;
  } else if (hotkey.vk != 0 && !modifier) {
    chord.mode = input::HotkeyChord::by_vk;
  } else {
    chord.mode = input::HotkeyChord::modifiers_only;
  }
  chord.vk = key;
  chord.scan_code = hotkey.scan_code;
  chord.ctrl = hotkey.ctrl;
  chord.alt = hotkey.alt;
  chord.shift = hotkey.shift;
  chord.win = hotkey.win;
  return chord;
}

bool HookHotkeyMatchers::match_screenshot(const HookHotkeyTable& table, input::PackedKeyEvent event) {
  if (!table.screenshot_enabled) {
    screenshot_.track_held_key(event);
    return false;
  }
  input::HotkeyParts hotkey = table.screenshot;
  hotkey.win = false;
  return screenshot_.match(hook_chord(hotkey), event) == input::ChordMatch::fired;
}

input::ChordMatch HookHotkeyMatchers::match_clipboard(const HookHotkeyTable& table, input::PackedKeyEvent event) {
  return clipboard_.match(hook_chord(table.clipboard), event);
}

}  // namespace velutrin::keyboard_hook
