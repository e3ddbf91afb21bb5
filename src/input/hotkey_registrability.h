// Which hotkeys the desktop itself can take for the program (RegisterHotKey,
// a grab on the X server), and which only the keyboard hook can match: an
// AI hotkey with Ctrl or Shift, a key given by its scan code, a chord whose
// key is itself a modifier. Where the hook does not see the user's keys (the
// Linux build) only the first kind is served, and only those are shown.
#pragma once

#include <cstdint>

#include "input/hotkey_parts.h"

namespace velutrin::input {

[[nodiscard]] constexpr bool is_modifier_key(std::uint32_t vk) {
  return vk == 16 || vk == 17 || vk == 18 || vk == 91 || vk == 92 || (vk >= 160 && vk <= 165);
}

// The AI hotkeys are registered only as Alt with one key.
[[nodiscard]] constexpr bool desktop_registers_ai_hotkey(const HotkeyParts& keys) {
  return keys.alt && !keys.ctrl && !keys.shift;
}

// The screenshot hotkey: any modifiers with a key given by its virtual-key
// code.
[[nodiscard]] constexpr bool desktop_registers_screenshot_hotkey(const HotkeyParts& keys) {
  return keys.vk != 0 && keys.scan_code == 0;
}

// The clipboard-history hotkey: the same, and its key not a modifier.
[[nodiscard]] constexpr bool desktop_registers_hotkey(const HotkeyParts& keys) {
  return desktop_registers_screenshot_hotkey(keys) && !is_modifier_key(keys.vk);
}

}  // namespace velutrin::input
