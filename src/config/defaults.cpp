/*
 * Builds the default settings that the reader lays values over and that normalisation falls back
 * on. The constant defaults come from the member initialisers; this code adds the interface
 * language from the caller and the built-in remap rules.
 */
#include "config/defaults.h"

#include <utility>

namespace velutrin::config {
namespace {

// The device follows from the source modifier: "Mouse" gives a "mouse" rule, anything else, such
// as "Alt", a "keyboard" rule.
KeyReplacementConfig built_in_rule(const char* id, const char* source_modifier, const char* source_key,
                                   const char* target_modifier, const char* target_key, const char* description) {
  const std::string_view modifier(source_modifier);
  return KeyReplacementConfig{
      .id = id,
      .enabled = true,
      .device = modifier == "Mouse" ? "mouse" : "keyboard",
      .source_modifier = source_modifier,
      .source_key = source_key,
      .target_modifier = target_modifier,
      .target_key = target_key,
      .description = description,
  };
}

}  // namespace

std::string default_theme() { return "system"; }

KeyReplacementConfig default_key_replacement() { return KeyReplacementConfig{}; }

// The ids are the identity of these rules: normalize_app_config() looks them up in the saved list
// and appends those it does not find. Changing an id here would add a second copy beside the rule
// saved under the old one.
std::vector<KeyReplacementConfig> default_key_replacements() {
  return {
      built_in_rule("keyboard_alt_c_ctrl_c", "Alt", "C", "Ctrl", "C", "Copy selected text"),
      built_in_rule("keyboard_alt_v_ctrl_v", "Alt", "V", "Ctrl", "V", "Paste clipboard"),
      built_in_rule("keyboard_alt_x_ctrl_x", "Alt", "X", "Ctrl", "X", "Cut selected text"),
      built_in_rule("keyboard_alt_z_ctrl_z", "Alt", "Z", "Ctrl", "Z", "Undo"),
      built_in_rule("keyboard_alt_a_ctrl_a", "Alt", "A", "Ctrl", "A", "Select all"),
      built_in_rule("keyboard_alt_r_ctrl_r", "Alt", "R", "Ctrl", "R", "Refresh"),
      built_in_rule("keyboard_alt_w_ctrl_w", "Alt", "W", "Ctrl", "W", "Close tab/window"),
      built_in_rule("keyboard_alt_f_ctrl_f", "Alt", "F", "Ctrl", "F", "Find"),
      built_in_rule("mouse_x1_ctrl_w", "Mouse", "X1", "Ctrl", "W", "Mouse back side button closes tab"),
      built_in_rule("mouse_x2_alt_left", "Mouse", "X2", "Alt", "Left", "Mouse forward side button goes back"),
      built_in_rule("mouse_hwheel_left_alt_left", "Mouse", "HWheelLeft", "Alt", "Left",
                    "Horizontal wheel left navigates back"),
      built_in_rule("mouse_hwheel_right_alt_right", "Mouse", "HWheelRight", "Alt", "Right",
                    "Horizontal wheel right navigates forward"),
  };
}

GeneralConfig default_general_config(std::string ui_language) {
  // On its own this record has an empty `ui_language` and no remap rules, hence the assignments
  // below.
  GeneralConfig config;
  config.ui_language = std::move(ui_language);
  config.theme = default_theme();
  config.key_replacements = default_key_replacements();
  return config;
}

AppConfig default_app_config(std::string ui_language) {
  return AppConfig{.actions = {}, .general = default_general_config(std::move(ui_language))};
}

}  // namespace velutrin::config
