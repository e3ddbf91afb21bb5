#include "keyboard_hook/mouse_remaps.h"

#include <string_view>

#include "platform/input_types.h"

namespace velutrin::keyboard_hook {
namespace {

namespace wm = platform::wm;

// The first rule with exactly this id decides; a missing rule leaves the
// remap on, so a list of keyboard rules alone keeps the mouse remaps.
bool rule_enabled(const config::GeneralConfig& general, std::string_view id) {
  for (const auto& rule : general.key_replacements) {
    if (rule.id == id) return rule.enabled;
  }
  return true;
}

}  // namespace

MouseRemapSettings MouseRemapSettings::from_config(const config::GeneralConfig& general) {
  MouseRemapSettings settings;
  settings.remaps_enabled = general.remap_hotkeys_enabled;
  settings.side_buttons_enabled = general.mouse_side_buttons_enabled;
  settings.horizontal_wheel_enabled = general.horizontal_wheel_enabled;
  settings.x1_enabled = rule_enabled(general, "mouse_x1_ctrl_w");
  settings.x2_enabled = rule_enabled(general, "mouse_x2_alt_left");
  settings.hwheel_left_enabled = rule_enabled(general, "mouse_hwheel_left_alt_left");
  settings.hwheel_right_enabled = rule_enabled(general, "mouse_hwheel_right_alt_right");
  return settings;
}

MouseDecision decide_mouse_event(const MouseRemapSettings& settings, std::uint64_t message, std::uint32_t mouse_data) {
  MouseDecision decision;
  // Every press counts, whatever the remap switch: a click that moved the
  // caret while the engine still held the old word would have it erase and
  // retype text at the new place.
  decision.button_down = message == wm::lbuttondown || message == wm::rbuttondown || message == wm::mbuttondown ||
                         message == wm::xbuttondown;
  if (!settings.remaps_enabled) return decision;

  const std::uint32_t high_word = mouse_data >> 16U;
  if (settings.side_buttons_enabled &&
      (message == wm::xbuttondown || message == wm::xbuttonup || message == wm::xbuttondblclk)) {
    const bool press = message == wm::xbuttondown;
    if (high_word == 1 && settings.x1_enabled) {
      decision.swallow = true;
      if (press) decision.shortcut = MouseShortcut::ctrl_w;
    } else if (high_word == 2 && settings.x2_enabled) {
      decision.swallow = true;
      if (press) decision.shortcut = MouseShortcut::alt_left;
    }
    return decision;
  }
  if (message == wm::mousehwheel && settings.horizontal_wheel_enabled) {
    const auto delta = static_cast<std::int16_t>(high_word & 0xFFFFU);
    if (delta < 0 && settings.hwheel_left_enabled) {
      decision = {true, MouseShortcut::alt_left, false};
    } else if (delta > 0 && settings.hwheel_right_enabled) {
      decision = {true, MouseShortcut::alt_right, false};
    }
  }
  return decision;
}

}  // namespace velutrin::keyboard_hook
