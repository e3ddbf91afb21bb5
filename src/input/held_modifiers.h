// Which of the eleven modifier keys are down, read once per key event. The
// keyboard hook reads them in one port call and every step after it (the
// dictation chord, the hotkey steps, the engine, key translation) asks this
// value instead of asking the system again.
#pragma once

#include <cstdint>

#include "input/modifier_keys.h"
#include "platform/key_state.h"

namespace velutrin::input {

class HeldModifiers {
 public:
  constexpr HeldModifiers() = default;

  [[nodiscard]] static HeldModifiers read(platform::KeyState& keys) {
    std::array<std::uint16_t, kModifierReleaseOrder.size()> states{};
    keys.get_async_key_states(kModifierReleaseOrder, states);
    HeldModifiers held;
    for (std::size_t i = 0; i < states.size(); ++i) {
      if ((states[i] & 0x8000U) != 0) held.bits_ |= static_cast<std::uint16_t>(1U << i);
    }
    return held;
  }

  // Down in the system's view; false for a key that is not a modifier.
  [[nodiscard]] constexpr bool down(platform::VirtualKey key) const {
    for (std::size_t i = 0; i < kModifierReleaseOrder.size(); ++i) {
      if (kModifierReleaseOrder[i] == key) return (bits_ & (1U << i)) != 0;
    }
    return false;
  }
  // The generic key or either side.
  [[nodiscard]] constexpr bool ctrl() const {
    return down(platform::vk::control) || down(platform::vk::lcontrol) || down(platform::vk::rcontrol);
  }
  [[nodiscard]] constexpr bool alt() const {
    return down(platform::vk::menu) || down(platform::vk::lmenu) || down(platform::vk::rmenu);
  }
  [[nodiscard]] constexpr bool shift() const {
    return down(platform::vk::shift) || down(platform::vk::lshift) || down(platform::vk::rshift);
  }
  [[nodiscard]] constexpr bool win() const { return down(platform::vk::lwin) || down(platform::vk::rwin); }

 private:
  std::uint16_t bits_{0};
};

}  // namespace velutrin::input
