#include "platform/local_time.h"

#include <windows.h>

#include "platform/windows/error_text.h"

namespace velutrin::platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

std::int64_t ticks_of(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

Result<std::chrono::seconds> local_utc_offset(WallTime time) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  const auto ticks = static_cast<std::uint64_t>(since_epoch * 10000000LL + kEpochDifference);
  FILETIME utc_file{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FILETIME local_file{};
  if (!FileTimeToSystemTime(&utc_file, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !SystemTimeToFileTime(&local, &local_file)) {
    return fail(windows::win32_error_text(GetLastError()));
  }
  return std::chrono::seconds((ticks_of(local_file) - ticks_of(utc_file)) / 10000000LL);
}

}  // namespace velutrin::platform
