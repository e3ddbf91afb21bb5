/*
 * Flattens the general settings into the single value the hook callback tests; the switches are
 * copied one to one, except the engine switch, which is derived.
 */
#include "keyboard_hook/hook_settings.h"

namespace velutrin::keyboard_hook {

HookSettings HookSettings::from_config(const config::GeneralConfig& g) {
  HookSettings s;
  // Either feature alone keeps this on; it is false only when both are off.
  s.engine_enabled = g.auto_layout_switch_enabled || g.accidental_shift_correction_enabled;
  s.remap_hotkeys_enabled = g.remap_hotkeys_enabled;
  s.mac_hotkeys_enabled = g.mac_hotkeys_enabled;
  s.chrome_hotkeys_enabled = g.chrome_hotkeys_enabled;
  s.force_capslock_off_enabled = g.force_capslock_off_enabled;
  s.modifier_watchdog_enabled = g.modifier_watchdog_enabled;
  s.screenshots_enabled = g.screenshots_enabled;
  s.screenshot_hotkey_enabled = g.screenshot_hotkey_enabled;
  // Positional parts: Ctrl, Alt, Shift, Win, key, scan code. Win is fixed at false.
  s.screenshot_hotkey = {g.screenshot_hotkey_ctrl, g.screenshot_hotkey_alt, g.screenshot_hotkey_shift, false,
                         g.screenshot_hotkey_vk, g.screenshot_hotkey_scan_code};
  s.ai_hotkeys_enabled = g.ai_hotkeys_enabled;
  // Scan code 0: the settings supply only a virtual key here.
  s.alt_y_hotkey = {g.alt_y_hotkey_ctrl, g.alt_y_hotkey_alt, g.alt_y_hotkey_shift, false, g.alt_y_hotkey_vk, 0};
  s.alt_n_hotkey = {g.alt_n_hotkey_ctrl, g.alt_n_hotkey_alt, g.alt_n_hotkey_shift, false, g.alt_n_hotkey_vk, 0};
  return s;
}

}  // namespace velutrin::keyboard_hook
