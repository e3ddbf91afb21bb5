// The settings commands: the whole record as loaded, the page's new record
// through the apply step, the existence check, the system's interface
// language, and the onboarding's completion.
#pragma once

#include <functional>

#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "config/settings_store.h"

namespace velutrin::commands {

struct SettingsCommandPorts {
  config::SettingsStore& store;
  // The settings apply step: the record is changed in place.
  std::function<Status(config::AppConfig&)> apply;
  // The onboarding's choices on top of the stored record.
  std::function<config::AppConfig(config::AppConfig stored, std::string_view language, std::string_view theme,
                                  bool voice_enabled)>
      onboarding_record{};
  // The start-up window choice for the applied record; blocking.
  std::function<void(const config::AppConfig&)> choose_startup_windows{};
  // The apply step for a page's edit: only what differs between the record
  // the page started from and its edited one changes (the edited record
  // becomes the one applied).
  std::function<Status(const config::AppConfig& base, config::AppConfig& edited)> apply_changes{};
};

Status add_settings_commands(Dispatcher& dispatcher, SettingsCommandPorts ports);

}  // namespace velutrin::commands
