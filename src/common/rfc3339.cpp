#include "common/rfc3339.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace velutrin {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

void append_padded(std::string& out, long long value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out += digits;
}

// "YYYY-MM-DDTHH:MM:SS" of `time` as it stands (UTC, or already shifted to
// local time), and the nanoseconds within its second. The time keeps the
// clock's own resolution: a cast of the whole time to nanoseconds would
// overflow for far years where the clock counts coarser ticks.
long long append_date_time(std::string& text, WallTime time) {
  const auto day = floor<days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock_time(time - day);
  append_padded(text, static_cast<int>(date.year()), 4);
  text.push_back('-');
  append_padded(text, static_cast<unsigned>(date.month()), 2);
  text.push_back('-');
  append_padded(text, static_cast<unsigned>(date.day()), 2);
  text.push_back('T');
  append_padded(text, clock_time.hours().count(), 2);
  text.push_back(':');
  append_padded(text, clock_time.minutes().count(), 2);
  text.push_back(':');
  append_padded(text, clock_time.seconds().count(), 2);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_time.subseconds()).count();
}

std::string format_utc(WallTime time, bool with_millis) {
  std::string text;
  text.reserve(24);
  const long long nanos = append_date_time(text, time);
  if (with_millis) {
    text.push_back('.');
    append_padded(text, nanos / 1000000, 3);
  }
  text.push_back('Z');
  return text;
}

// Reads exactly `count` decimal digits at `pos`.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

// What is read must be writable again. The writers put the UTC year in four
// digits, so an offset that carries a time out of years 0000-9999 gives a
// text no reader takes. A clock counting nanoseconds in 64 bits holds only
// about 292 years either side of 1970, a coarser one far more: the narrower
// of the two ranges holds.
constexpr seconds kFirstWritable = std::chrono::sys_days(std::chrono::year(0) / 1 / 1).time_since_epoch();
constexpr seconds kLastWritable = std::chrono::sys_days(std::chrono::year(10000) / 1 / 1).time_since_epoch() - seconds(1);
constexpr seconds kEarliestReadable =
    std::max(kFirstWritable, std::chrono::ceil<seconds>(WallTime::min().time_since_epoch()) + seconds(1));
constexpr seconds kLatestReadable =
    std::min(kLastWritable, floor<seconds>(WallTime::max().time_since_epoch()) - seconds(1));

bool expect(std::string_view text, std::size_t& pos, char wanted) {
  if (pos >= text.size() || text[pos] != wanted) return false;
  ++pos;
  return true;
}

}  // namespace

std::string format_rfc3339_utc_seconds(WallTime time) { return format_utc(time, false); }

std::string format_rfc3339_utc_millis(WallTime time) { return format_utc(time, true); }

std::string format_rfc3339_local(WallTime time, std::chrono::seconds utc_offset) {
  std::string text;
  const long long nanos =
      append_date_time(text, time + utc_offset);
  if (nanos != 0) {
    text.push_back('.');
    if (nanos % 1000000 == 0) {
      append_padded(text, nanos / 1000000, 3);
    } else if (nanos % 1000 == 0) {
      append_padded(text, nanos / 1000, 6);
    } else {
      append_padded(text, nanos, 9);
    }
  }
  const long long offset_minutes = std::chrono::duration_cast<minutes>(utc_offset).count();
  text.push_back(offset_minutes < 0 ? '-' : '+');
  const long long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  append_padded(text, magnitude / 60, 2);
  text.push_back(':');
  append_padded(text, magnitude % 60, 2);
  return text;
}

Result<WallTime> parse_rfc3339(std::string_view text) {
  const auto invalid = [] { return fail("invalid date-time: expected the form YYYY-MM-DDTHH:MM:SSZ"); };
  std::size_t pos = 0;
  const auto year = read_digits(text, pos, 4);
  if (!year || !expect(text, pos, '-')) return invalid();
  const auto month = read_digits(text, pos, 2);
  if (!month || !expect(text, pos, '-')) return invalid();
  const auto day = read_digits(text, pos, 2);
  if (!day) return invalid();
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return invalid();
  ++pos;
  const auto hour = read_digits(text, pos, 2);
  if (!hour || !expect(text, pos, ':')) return invalid();
  const auto minute = read_digits(text, pos, 2);
  if (!minute || !expect(text, pos, ':')) return invalid();
  const auto second = read_digits(text, pos, 2);
  if (!second) return invalid();

  WallTime::duration fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    using Ticks = WallTime::duration::rep;
    Ticks numerator = 0;
    Ticks scale = 1;
    constexpr Ticks kTicksPerSecond = WallTime::duration::period::den / WallTime::duration::period::num;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (scale < kTicksPerSecond) {  // finer digits than the clock holds are dropped
        numerator = numerator * 10 + (text[pos] - '0');
        scale *= 10;
      }
      ++pos;
    }
    if (pos == start) return invalid();
    fraction = WallTime::duration(numerator * (kTicksPerSecond / scale));
  }

  minutes offset{0};
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool east = text[pos] == '+';
    ++pos;
    const auto offset_hours = read_digits(text, pos, 2);
    if (!offset_hours || !expect(text, pos, ':')) return invalid();
    const auto offset_minutes = read_digits(text, pos, 2);
    if (!offset_minutes) return invalid();
    if (*offset_hours > 23 || *offset_minutes > 59) return fail("invalid date-time: offset out of range");
    offset = hours(*offset_hours) + minutes(*offset_minutes);
    if (!east) offset = -offset;
  } else {
    return invalid();
  }
  if (pos != text.size()) return invalid();

  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return fail("invalid date-time: no such date");
  if (*hour > 23 || *minute > 59 || *second > 60) return fail("invalid date-time: time of day out of range");

  const auto utc = std::chrono::sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) - offset;
  if (utc.time_since_epoch() < kEarliestReadable || utc.time_since_epoch() > kLatestReadable) {
    return fail("invalid date-time: outside the supported years");
  }
  return std::chrono::time_point_cast<WallTime::duration>(utc) + fraction;
}

}  // namespace velutrin
