// Where the worker's settings come from in the program: the settings file,
// read afresh on every call (there is no settings cache).
#pragma once

#include "statistics/statistics_service.h"

namespace velutrin::statistics {

[[nodiscard]] StatisticsSettings load_statistics_settings();

// The neighbours as far as they exist: the settings file; the account
// profile refresh and the update services are wired in when their
// subsystems are built (until then: no account refresh, no pending update,
// no update-check thread).
[[nodiscard]] StatisticsNeighbours default_statistics_neighbours();

}  // namespace velutrin::statistics
