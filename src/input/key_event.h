// One key event as the keyboard hook read it from the system's record. The
// hook builds it once and hands the same value to every step after it (the
// hold-back step, dictation, the hotkey matchers and remaps, the engine), so
// no step unpacks the record again.
#pragma once

#include <cstdint>

#include "input/own_input_markers.h"
#include "input/packed_key_event.h"
#include "platform/input_types.h"

namespace velutrin::input {

struct KeyEvent {
  platform::VirtualKey vk{0};
  std::uint32_t scan{0};
  std::uint32_t message{0};  // wm::keydown, keyup, syskeydown, syskeyup (or another message)
  std::uint32_t flags{0};    // llkhf
  std::uint64_t extra_info{0};
  bool key_down{false};     // wm::keydown or wm::syskeydown
  bool key_up{false};       // wm::keyup or wm::syskeyup
  bool key_message{false};  // one of the four
  bool injected{false};     // llkhf::injected
  PackedKeyEvent packed{};

  [[nodiscard]] static constexpr KeyEvent from_hook(std::uint64_t message, const platform::KeyboardHookEvent& record) {
    KeyEvent event;
    event.vk = static_cast<platform::VirtualKey>(record.vk_code & 0xFFFFU);
    event.scan = record.scan_code;
    event.message = static_cast<std::uint32_t>(message);
    event.flags = record.flags;
    event.extra_info = record.extra_info;
    event.key_down = message == platform::wm::keydown || message == platform::wm::syskeydown;
    event.key_up = message == platform::wm::keyup || message == platform::wm::syskeyup;
    event.key_message = event.key_down || event.key_up;
    event.injected = (record.flags & platform::llkhf::injected) != 0;
    event.packed = PackedKeyEvent::make(event.vk, event.scan, event.key_down, event.injected);
    return event;
  }

  // The scan code as a 16-bit value, as key messages and injections carry it.
  [[nodiscard]] constexpr std::uint16_t scan16() const { return static_cast<std::uint16_t>(scan & 0xFFFFU); }
  [[nodiscard]] constexpr bool extended() const { return (flags & platform::llkhf::extended) != 0; }
  // One of the user's keys that was held back and is now sent again.
  [[nodiscard]] constexpr bool replayed() const { return injected && is_replayed_input(extra_info); }
  // The engine's own re-typing.
  [[nodiscard]] constexpr bool retyped() const {
    return injected && extra_info == std::uint64_t{AUTOSWITCH_INPUT_MARKER};
  }
};

}  // namespace velutrin::input
