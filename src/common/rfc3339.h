// Calendar time as RFC 3339 text, in UTC or in local time with its offset.
#pragma once

#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"

namespace velutrin {

// "2026-12-16T22:17:40Z" (the fraction of a second is dropped).
[[nodiscard]] std::string format_rfc3339_utc_seconds(WallTime time);

// "2026-12-16T22:17:40.123Z" (truncated to the millisecond).
[[nodiscard]] std::string format_rfc3339_utc_millis(WallTime time);

// "2026-12-16T22:17:40.120+05:30": `time` shifted by `utc_offset` (local
// time minus UTC) and that offset, never "Z"; fractional seconds only when
// not zero, with 3, 6 or 9 digits, as few as suffice.
[[nodiscard]] std::string format_rfc3339_local(WallTime time, std::chrono::seconds utc_offset);

// Parses an RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)",
// 'T' and 'Z' in either case, and converts it to UTC. A fraction finer than
// the clock's resolution is truncated. Rejected: a date that does not exist
// (2025-02-29), hours above 23, minutes above 59, seconds above 60, a missing
// offset, and anything before or after. A leap second (:60) counts as the
// first second of the next minute, as system clocks count it.
[[nodiscard]] Result<WallTime> parse_rfc3339(std::string_view text);

}  // namespace velutrin
