// The local time zone's offset from UTC at a given moment (daylight saving
// included), for stamps written in local time.
#pragma once

#include <chrono>

#include "common/clock.h"

namespace velutrin::platform {

[[nodiscard]] std::chrono::seconds local_utc_offset(WallTime time);

}  // namespace velutrin::platform
