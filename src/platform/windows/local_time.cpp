#include "platform/local_time.h"

#include <ctime>

namespace velutrin::platform {

// The local broken-down time read back as if it were UTC differs from the
// moment by the offset.
std::chrono::seconds local_utc_offset(WallTime time) {
  const __time64_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (_localtime64_s(&local, &seconds) != 0) return std::chrono::seconds(0);
  const __time64_t as_utc = _mkgmtime64(&local);
  if (as_utc == -1) return std::chrono::seconds(0);
  return std::chrono::seconds(as_utc - seconds);
}

}  // namespace velutrin::platform
