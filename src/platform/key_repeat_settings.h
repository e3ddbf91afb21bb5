// How Windows' keyboard settings say a held key repeats, in our own types:
// the keyboard's delay and speed steps, and the Filter Keys times that stand
// in for them while Filter Keys is on. The Windows side reads the settings;
// the rule of which of them holds lives here, where it can be tested.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/key_state.h"

namespace velutrin::platform {

// SPI_GETFILTERKEYS's times in milliseconds, while Filter Keys is on.
struct FilterKeysTimes {
  std::uint32_t delay_ms{0};   // before a held key starts to repeat
  std::uint32_t repeat_ms{0};  // between repeats
  std::uint32_t bounce_ms{0};  // Bounce Keys: a press this soon after a release is ignored
};

// SPI_GETKEYBOARDDELAY is 0..3 (about 250 ms to 1 s), SPI_GETKEYBOARDSPEED
// 0..31 (about 2.5 to 30 repeats a second); Windows' defaults are 1 and 31.
struct KeyboardRepeatSteps {
  int delay{1};
  std::uint32_t speed{31};
};

// Filter Keys with Bounce Keys on has Repeat Keys off, and its other times
// are 0: the keyboard's own settings stand. With Bounce Keys off its delay
// and repeat times govern, and a 0 among them is a keyboard that does not
// repeat (the control panel's "no keyboard repeat").
[[nodiscard]] inline std::optional<KeyRepeat> key_repeat_from(const std::optional<FilterKeysTimes>& filter_keys_on,
                                                             const KeyboardRepeatSteps& keyboard) {
  if (filter_keys_on && filter_keys_on->bounce_ms == 0) {
    if (filter_keys_on->delay_ms == 0 || filter_keys_on->repeat_ms == 0) return std::nullopt;
    return KeyRepeat{std::chrono::milliseconds(filter_keys_on->delay_ms),
                     std::chrono::milliseconds(filter_keys_on->repeat_ms)};
  }
  const int delay = std::clamp(keyboard.delay, 0, 3);
  const std::uint32_t speed = std::min<std::uint32_t>(keyboard.speed, 31);
  const double per_second = 2.5 + 27.5 * static_cast<double>(speed) / 31.0;
  return KeyRepeat{std::chrono::milliseconds(250 * (delay + 1)),
                   std::chrono::milliseconds(static_cast<long long>(1000.0 / per_second + 0.5))};
}

}  // namespace velutrin::platform
