#include "config/system_settings_chosen.h"

#include <array>

#include "common/json_write.h"

namespace velutrin::config {
namespace {

struct SystemSetting {
  std::string_view key;  // the record key, as the file names it
  bool SystemSettingsChosen::*chosen;
};

constexpr std::array<SystemSetting, 3> kSystemSettings{{
    {"launch_on_windows_startup_enabled", &SystemSettingsChosen::launch_on_startup},
    {"disable_windows_accessibility_shortcuts_enabled", &SystemSettingsChosen::accessibility_shortcuts},
    {"block_touchpad", &SystemSettingsChosen::touchpad},
}};

}  // namespace

SystemSettingsChosen with_saved_changes(SystemSettingsChosen chosen, const AppConfig& before, const AppConfig& after) {
  const GeneralConfig& was = before.general;
  const GeneralConfig& now = after.general;
  if (was.launch_on_windows_startup_enabled != now.launch_on_windows_startup_enabled) chosen.launch_on_startup = true;
  // The backup moves only with the switch: the policy fills it when the
  // switch is turned on.
  if (was.disable_windows_accessibility_shortcuts_enabled != now.disable_windows_accessibility_shortcuts_enabled) {
    chosen.accessibility_shortcuts = true;
  }
  if (was.block_touchpad != now.block_touchpad) chosen.touchpad = true;
  return chosen;
}

SystemSettingsChosen read_system_settings_chosen(const Json& document) {
  const auto found = document.is_object() ? document.find(kNotChosenMember) : document.end();
  if (!document.is_object() || found == document.end()) return {};
  if (!found->is_array()) return SystemSettingsChosen::none();
  SystemSettingsChosen chosen;
  for (const Json& name : *found) {
    if (!name.is_string()) return SystemSettingsChosen::none();
    bool known = false;
    for (const auto& setting : kSystemSettings) {
      if (name.get_ref<const std::string&>() == setting.key) {
        chosen.*setting.chosen = false;
        known = true;
      }
    }
    if (!known) return SystemSettingsChosen::none();
  }
  return chosen;
}

std::string with_not_chosen_member(std::string record_text, SystemSettingsChosen chosen) {
  if (chosen == SystemSettingsChosen{}) return record_text;
  std::string member = ",\n  ";
  append_json_string(member, kNotChosenMember);
  member += ": [";
  bool first = true;
  for (const auto& setting : kSystemSettings) {
    if (chosen.*setting.chosen) continue;
    member += first ? "\n    " : ",\n    ";
    first = false;
    append_json_string(member, setting.key);
  }
  member += "\n  ]";
  // The record's text ends with the "}" that closes it, on a line of its own.
  const auto closing = record_text.rfind("\n}");
  if (closing == std::string::npos) return record_text;
  record_text.insert(closing, member);
  return record_text;
}

}  // namespace velutrin::config
