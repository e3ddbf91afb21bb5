// Where the worker's settings and folders come from in the program: the
// settings file, read afresh on every call (there is no settings cache), and
// the process environment.
#pragma once

#include "statistics/statistics_service.h"

namespace velutrin::statistics {

[[nodiscard]] StatisticsSettings load_statistics_settings();

// The LOCALAPPDATA environment variable of the process, as it is.
[[nodiscard]] std::optional<std::string> local_app_data_from_environment();

// The neighbours as far as they exist: the settings file; the account
// profile refresh and the update services are wired in when their
// subsystems are built (until then: no account refresh, no pending update,
// no update-check thread).
[[nodiscard]] StatisticsNeighbours default_statistics_neighbours();

}  // namespace velutrin::statistics
