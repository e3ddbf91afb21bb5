// The texts that name a hotkey in the settings and the recorder:
// "Ctrl+Shift+Print Screen", "Alt+C (scan 0x2E)".
#pragma once

#include <cstdint>
#include <string>

#include "input/hotkey_parts.h"

namespace velutrin::input {

// The name of one key: its own name, its character, "Num 5", "F7", or
// "VK 0xBA" for a key without one.
[[nodiscard]] std::string format_key_name(std::uint32_t vk);

// The modifiers, then the main key, joined with "+"; a key known only by its
// scan code is named by it. Nothing set gives the empty text.
[[nodiscard]] std::string format_hotkey_label(const HotkeyParts& parts);
// The same with the parts one by one, as the settings store them: every
// text that names a hotkey (the recorder, the settings, the tray) comes
// from here.
[[nodiscard]] inline std::string format_hotkey_label(bool ctrl, bool alt, bool shift, bool win, std::uint32_t vk,
                                                     std::uint32_t scan_code) {
  return format_hotkey_label(HotkeyParts{ctrl, alt, shift, win, vk, scan_code});
}

}  // namespace velutrin::input
