// What one hotkey recogniser is asked to recognise.
#pragma once

#include <cstdint>

#include "platform/input_types.h"

namespace velutrin::input {

struct HotkeyChord {
  static constexpr std::uint16_t by_vk = 0;          // the main key is matched by virtual key
  static constexpr std::uint16_t by_scan_code = 1;   // ... by scan code (or its low byte)
  static constexpr std::uint16_t modifiers_only = 2;

  std::uint16_t mode{by_vk};
  platform::VirtualKey vk{0};
  std::uint32_t scan_code{0};
  bool ctrl{false};
  bool alt{false};
  bool shift{false};
  bool win{false};
  // modifiers_only: fire at the first fresh key-down while the classes are
  // held; without it such a chord never fires.
  bool fire_on_any_key{false};
  // Injected events leave the recogniser untouched.
  bool ignore_injected{false};
};

}  // namespace velutrin::input
