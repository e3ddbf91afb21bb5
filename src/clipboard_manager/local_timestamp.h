// The history's stamps: RFC 3339 in local time with the offset written out
// ("+03:00", also "+00:00"), and the fraction of a second with 3, 6 or 9
// digits, the fewest that show every non-zero digit, or none when it is zero.
#pragma once

#include <chrono>
#include <string>

#include "common/clock.h"

namespace velutrin::clipboard_manager {

[[nodiscard]] std::string format_local_timestamp(WallTime time, std::chrono::seconds utc_offset);

}  // namespace velutrin::clipboard_manager
