// Whether the settings file that exists can be read and decoded, asked once
// at start: an unreadable file must not be replaced by the defaults.
#pragma once

#include "config/settings_store.h"

namespace velutrin::app {

[[nodiscard]] bool settings_file_readable(const config::SettingsStore& store);

}  // namespace velutrin::app
