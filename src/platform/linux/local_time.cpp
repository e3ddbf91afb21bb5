#include "platform/local_time.h"

#include <ctime>

namespace velutrin::platform {

std::chrono::seconds local_utc_offset(WallTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace velutrin::platform
