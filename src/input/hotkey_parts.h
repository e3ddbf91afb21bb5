// One hotkey as the settings store it and as every part compares it: the
// modifiers and the main key, or its scan code for a key without a code of
// its own.
#pragma once

#include <cstdint>

namespace velutrin::input {

struct HotkeyParts {
  bool ctrl{false};
  bool alt{false};
  bool shift{false};
  bool win{false};
  // As stored in the settings: 32 bits, so a stored value out of the key
  // range is named as it is rather than as another key.
  std::uint32_t vk{0};
  std::uint32_t scan_code{0};
  friend bool operator==(const HotkeyParts&, const HotkeyParts&) = default;
};

}  // namespace velutrin::input
