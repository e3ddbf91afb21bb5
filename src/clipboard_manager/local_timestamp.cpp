#include "clipboard_manager/local_timestamp.h"

#include <cstdio>

namespace velutrin::clipboard_manager {

std::string format_local_timestamp(WallTime time, std::chrono::seconds utc_offset) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch()) + utc_offset;
  const auto whole_days = floor<days>(since_epoch);
  const year_month_day date{sys_days(whole_days)};
  const auto in_day = since_epoch - whole_days;
  const hh_mm_ss<nanoseconds> clock_time{in_day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(clock_time.hours().count()), static_cast<long>(clock_time.minutes().count()),
                static_cast<long>(clock_time.seconds().count()));
  std::string out = text;
  const long long fraction = clock_time.subseconds().count();
  if (fraction != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09lld", fraction);
    std::string shown = digits;
    if (fraction % 1'000'000 == 0) {
      shown.resize(3);
    } else if (fraction % 1'000 == 0) {
      shown.resize(6);
    }
    out += "." + shown;
  }
  const long offset = static_cast<long>(utc_offset.count());
  const long magnitude = offset < 0 ? -offset : offset;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude / 60) % 60);
  return out + text;
}

}  // namespace velutrin::clipboard_manager
