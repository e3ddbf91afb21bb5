#include "api/local_timestamp.h"

namespace velutrin::api {
namespace {

void append_padded(std::string& out, long long value, int width) {
  const std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out += digits;
}

}  // namespace

std::string format_rfc3339_local(WallTime time, std::chrono::seconds utc_offset) {
  using namespace std::chrono;
  const auto local = time_point_cast<nanoseconds>(time) + utc_offset;
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss clock_time(floor<nanoseconds>(local - day));
  std::string text;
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
  const long long nanos = clock_time.subseconds().count();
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
  const long long offset_minutes = duration_cast<minutes>(utc_offset).count();
  text.push_back(offset_minutes < 0 ? '-' : '+');
  const long long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  append_padded(text, magnitude / 60, 2);
  text.push_back(':');
  append_padded(text, magnitude % 60, 2);
  return text;
}

}  // namespace velutrin::api
