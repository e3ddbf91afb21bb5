// The keyboard state as the session and a thread see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "platform/input_types.h"

namespace velutrin::platform {

// How the keyboard repeats a key held down: the first repeat after `delay`,
// then one every `interval`, for the last key pressed while it stays down.
struct KeyRepeat {
  std::chrono::milliseconds delay;
  std::chrono::milliseconds interval;
  friend bool operator==(const KeyRepeat&, const KeyRepeat&) = default;
};

class KeyState {
 public:
  virtual ~KeyState() = default;
  // GetAsyncKeyState: the physical state now; the high bit (0x8000) is set
  // while the key is down. Only events that no low-level hook swallowed count.
  [[nodiscard]] virtual std::uint16_t get_async_key_state(VirtualKey vk) = 0;
  // GetKeyState: the calling thread's view; bit 0x8000 down, bit 0x0001
  // toggled (Caps Lock, Num Lock, Scroll Lock).
  [[nodiscard]] virtual std::uint16_t get_key_state(VirtualKey vk) = 0;
  // GetKeyboardState: the calling thread's 256 entries.
  [[nodiscard]] virtual std::expected<KeyboardState, OsError> get_keyboard_state() = 0;
  // GetAsyncKeyState of several keys at once, into `states` (as long as
  // `keys`): the keyboard hook reads the modifiers once per event this way.
  // An implementation that can read them in one step overrides this.
  virtual void get_async_key_states(std::span<const VirtualKey> keys, std::span<std::uint16_t> states) {
    for (std::size_t i = 0; i < keys.size() && i < states.size(); ++i) states[i] = get_async_key_state(keys[i]);
  }

  // SystemParametersInfo SPI_GETKEYBOARDDELAY and SPI_GETKEYBOARDSPEED, or
  // the Filter Keys times while Filter Keys is on with Bounce Keys off;
  // none: held keys do not repeat (Filter Keys with a repeat time of 0, the
  // control panel's "no keyboard repeat"). See key_repeat_settings.h. What
  // it says tells how soon a held key may repeat, never that a key which
  // did not repeat was let go of: a held key stops repeating as soon as
  // another key is pressed.
  [[nodiscard]] virtual std::optional<KeyRepeat> key_repeat() = 0;

  [[nodiscard]] bool is_down(VirtualKey vk) { return (get_async_key_state(vk) & 0x8000U) != 0; }
  [[nodiscard]] bool is_toggled(VirtualKey vk) { return (get_key_state(vk) & 0x0001U) != 0; }
};

}  // namespace velutrin::platform
