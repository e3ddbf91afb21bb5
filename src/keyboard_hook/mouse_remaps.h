// What the mouse hook does with a mouse event: the published switches and
// rule flags, and the decision for one event as a pure function. The side
// buttons and the horizontal wheel become browser navigation shortcuts; the
// rules' device, modifier and key fields are not read, only their ids and
// `enabled`, because the actions are fixed.
#pragma once

#include <cstdint>

#include "config/app_config.h"

namespace velutrin::keyboard_hook {

struct MouseRemapSettings {
  bool remaps_enabled{true};
  bool side_buttons_enabled{true};
  bool horizontal_wheel_enabled{true};
  bool x1_enabled{true};
  bool x2_enabled{true};
  bool hwheel_left_enabled{true};
  bool hwheel_right_enabled{true};

  [[nodiscard]] static MouseRemapSettings from_config(const config::GeneralConfig& general);
  friend bool operator==(const MouseRemapSettings&, const MouseRemapSettings&) = default;
};

enum class MouseShortcut : std::uint8_t { none, ctrl_w, alt_left, alt_right };

struct MouseDecision {
  bool swallow{false};
  MouseShortcut shortcut{MouseShortcut::none};
  // A button went down: the click may move the caret, so the word being
  // typed is no longer the text before it.
  bool button_down{false};
  friend bool operator==(const MouseDecision&, const MouseDecision&) = default;
};

// `mouse_data` as the hook record carries it (high word: X button or delta).
[[nodiscard]] MouseDecision decide_mouse_event(const MouseRemapSettings& settings, std::uint64_t message,
                                               std::uint32_t mouse_data);

}  // namespace velutrin::keyboard_hook
