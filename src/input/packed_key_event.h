// A low-level keyboard event packed into 64 bits: the form in which the
// keyboard hook hands events to its hotkey recognisers.
//   bits 0-31 scan code, 32-47 virtual key, 48 key-down, 56 injected.
#pragma once

#include <cstdint>

#include "platform/input_types.h"

namespace velutrin::input {

struct PackedKeyEvent {
  std::uint64_t bits{0};

  [[nodiscard]] static constexpr PackedKeyEvent make(platform::VirtualKey vk, std::uint32_t scan_code, bool key_down,
                                                     bool injected) {
    return {std::uint64_t{scan_code} | (std::uint64_t{vk} << 32U) | (key_down ? (std::uint64_t{1} << 48U) : 0U) |
            (injected ? (std::uint64_t{1} << 56U) : 0U)};
  }
  // From a hook record and its message (wm::keydown and wm::syskeydown are key-downs).
  [[nodiscard]] static constexpr PackedKeyEvent from_hook(std::uint64_t message, const platform::KeyboardHookEvent& event) {
    return make(static_cast<platform::VirtualKey>(event.vk_code & 0xFFFFU), event.scan_code,
                message == platform::wm::keydown || message == platform::wm::syskeydown,
                (event.flags & platform::llkhf::injected) != 0);
  }

  [[nodiscard]] constexpr std::uint32_t scan_code() const { return static_cast<std::uint32_t>(bits & 0xFFFFFFFFU); }
  [[nodiscard]] constexpr std::uint32_t scan_byte() const { return static_cast<std::uint32_t>(bits & 0xFFU); }
  [[nodiscard]] constexpr platform::VirtualKey vk() const { return static_cast<platform::VirtualKey>((bits >> 32U) & 0xFFFFU); }
  [[nodiscard]] constexpr bool key_down() const { return ((bits >> 48U) & 1U) != 0; }
  [[nodiscard]] constexpr bool injected() const { return ((bits >> 56U) & 1U) != 0; }

  friend constexpr bool operator==(PackedKeyEvent, PackedKeyEvent) = default;
};

}  // namespace velutrin::input
