// Where the worker's settings and folders come from in the program: the
// settings reader the composition root passes in, read afresh on every call
// (there is no settings cache), and the process environment.
#pragma once

#include "config/settings_reader.h"
#include "platform/environment.h"
#include "statistics/statistics_service.h"

namespace velutrin::statistics {

[[nodiscard]] StatisticsSettings load_statistics_settings(const config::SettingsReader& settings);

// The LOCALAPPDATA environment variable, as it is.
[[nodiscard]] std::optional<std::string> local_app_data_from(const platform::Environment& environment);

// The neighbours as far as they exist: the settings, read through `settings`,
// which must outlive the worker; the account profile refresh and the update
// services are wired in when their subsystems are built (until then: no
// account refresh, no pending update, no update-check thread).
[[nodiscard]] StatisticsNeighbours default_statistics_neighbours(const config::SettingsReader& settings);

}  // namespace velutrin::statistics
