// The local time zone: how far local time is from UTC at a given moment,
// daylight saving time included (localtime_r on Linux, the time-zone
// conversion of the system on Windows).
#pragma once

#include <chrono>

#include "common/clock.h"
#include "common/result.h"

namespace velutrin::platform {

// Local time minus UTC at `time`, e.g. +5:30 in India, -2:30 in summer in
// Newfoundland.
[[nodiscard]] Result<std::chrono::seconds> local_utc_offset(WallTime time);

}  // namespace velutrin::platform
