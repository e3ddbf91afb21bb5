#include "main/global_hotkey_state.h"

namespace velutrin::app {

GlobalHotkeyState GlobalHotkeyState::from_config(const config::GeneralConfig& g) {
  GlobalHotkeyState state;
  state.ai_hotkeys_enabled = g.ai_hotkeys_enabled;
  state.alt_y = {g.alt_y_hotkey_ctrl, g.alt_y_hotkey_alt, g.alt_y_hotkey_shift, false, g.alt_y_hotkey_vk, 0};
  state.alt_n = {g.alt_n_hotkey_ctrl, g.alt_n_hotkey_alt, g.alt_n_hotkey_shift, false, g.alt_n_hotkey_vk, 0};
  state.screenshot_hotkey_enabled = g.screenshots_enabled && g.screenshot_hotkey_enabled;
  state.screenshot = {g.screenshot_hotkey_ctrl,  g.screenshot_hotkey_alt,      g.screenshot_hotkey_shift, false,
                      g.screenshot_hotkey_vk, g.screenshot_hotkey_scan_code};
  state.remap_hotkeys_enabled = g.remap_hotkeys_enabled;
  state.clipboard_history_hotkeys_enabled = g.clipboard_history_hotkeys_enabled;
  state.clipboard_history_enabled = g.clipboard_history_enabled;
  state.clipboard_history = {g.clipboard_history_hotkey_ctrl,  g.clipboard_history_hotkey_alt,
                             g.clipboard_history_hotkey_shift, g.clipboard_history_hotkey_win,
                             g.clipboard_history_hotkey_vk,    g.clipboard_history_hotkey_scan_code};
  return state;
}

}  // namespace velutrin::app
