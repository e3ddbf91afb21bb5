// The settings that change the system beyond the program: start with
// Windows, the accessibility shortcuts and the touchpad lock. After a
// settings file that could not be read, the program runs on the defaults,
// which are not the user's choices: each of these stays as the system has it
// until the user saves that setting, at this start and the next ones. The
// settings file names the ones not chosen yet in a member of its own, which
// readers of the record skip.
#pragma once

#include <string>
#include <string_view>

#include "common/strict_json.h"
#include "config/app_config.h"

namespace velutrin::config {

struct SystemSettingsChosen {
  bool launch_on_startup = true;
  bool accessibility_shortcuts = true;
  bool touchpad = true;

  // Right after an unreadable file: nothing is the user's.
  [[nodiscard]] static constexpr SystemSettingsChosen none() { return {false, false, false}; }
  friend bool operator==(const SystemSettingsChosen&, const SystemSettingsChosen&) = default;
};

// The settings file's top-level member that lists, by their record keys, the
// system settings not chosen yet. Absent when every one is chosen, as in
// every file written before it existed.
inline constexpr std::string_view kNotChosenMember = "system_settings_not_chosen";

// `chosen` with each system setting that a save changed (it differs between
// `before` and `after`) counted as the user's from now on.
[[nodiscard]] SystemSettingsChosen with_saved_changes(SystemSettingsChosen chosen, const AppConfig& before,
                                                      const AppConfig& after);

// What the settings file's document says. A member of any form this program
// does not write counts as "none chosen": the safe side changes nothing in
// the system.
[[nodiscard]] SystemSettingsChosen read_system_settings_chosen(const Json& document);

// The settings file text: `record_text` (the record as
// app_config_to_pretty_json() writes it) with the member added before its
// closing brace when a setting is not chosen; unchanged otherwise.
[[nodiscard]] std::string with_not_chosen_member(std::string record_text, SystemSettingsChosen chosen);

}  // namespace velutrin::config
