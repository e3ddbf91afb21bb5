// RFC 3339 local time with its offset ("2026-12-16T22:17:40.120+05:30"):
// never "Z", and fractional seconds only when not zero, with 3, 6 or 9
// digits, as few as suffice.
#pragma once

#include <chrono>
#include <string>

#include "common/clock.h"

namespace velutrin::api {

[[nodiscard]] std::string format_rfc3339_local(WallTime time, std::chrono::seconds utc_offset);

}  // namespace velutrin::api
