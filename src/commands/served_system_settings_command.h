// get_served_system_settings: which of the system's own settings the program
// changes for the user on this system, so that the settings page offers only
// those (see platform::ServedSystemSettings).
#pragma once

#include "commands/dispatcher.h"
#include "platform/served_system_settings.h"

namespace velutrin::commands {

// {"touchpad_block":…,"accessibility_shortcut_policy":…}
[[nodiscard]] Json served_system_settings_json(const platform::ServedSystemSettings& served);

Status add_served_system_settings_command(Dispatcher& dispatcher, platform::ServedSystemSettings served);

}  // namespace velutrin::commands
