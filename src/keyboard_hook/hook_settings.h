// The settings the keyboard-hook callback tests, as one immutable value that
// the settings apply step publishes. The callback reads the published value
// and never the settings file; before the first apply it holds the defaults.
#pragma once

#include <cstdint>

#include "config/app_config.h"
#include "input/hotkey_parts.h"
#include "platform/input_types.h"

namespace velutrin::keyboard_hook {

struct HookSettings {
  bool engine_enabled{true};  // auto layout switch OR accidental Shift correction
  bool remap_hotkeys_enabled{true};
  bool mac_hotkeys_enabled{true};
  bool chrome_hotkeys_enabled{true};
  bool force_capslock_off_enabled{true};
  bool modifier_watchdog_enabled{true};
  bool screenshots_enabled{true};
  bool screenshot_hotkey_enabled{true};
  input::HotkeyParts screenshot_hotkey{false, false, false, false, platform::vk::snapshot, 0};
  bool ai_hotkeys_enabled{true};
  input::HotkeyParts alt_y_hotkey{false, true, false, false, platform::vk::key_y, 0};
  input::HotkeyParts alt_n_hotkey{false, true, false, false, platform::vk::key_n, 0};

  [[nodiscard]] static HookSettings from_config(const config::GeneralConfig& general);
  friend bool operator==(const HookSettings&, const HookSettings&) = default;
};

}  // namespace velutrin::keyboard_hook
