// The texts that name a hotkey in the settings and the recorder:
// "Ctrl+Shift+Print Screen", "Alt+C (scan 0x2E)".
#pragma once

#include <cstdint>
#include <string>

#include "platform/input_types.h"

namespace velutrin::hotkeys {

struct HotkeyParts {
  bool ctrl{false};
  bool alt{false};
  bool shift{false};
  bool win{false};
  platform::VirtualKey vk{0};
  std::uint32_t scan_code{0};
};

// The name of one key: its own name, its character, "Num 5", "F7", or
// "VK 0xBA" for a key without one.
[[nodiscard]] std::string format_key_name(platform::VirtualKey vk);

// The modifiers, then the main key, joined with "+"; a key known only by its
// scan code is named by it. Nothing set gives the empty text.
[[nodiscard]] std::string format_hotkey_label(const HotkeyParts& parts);

}  // namespace velutrin::hotkeys
