#include "platform/local_time.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace velutrin::platform {

Result<std::chrono::seconds> local_utc_offset(WallTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return fail(std::strerror(errno));
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace velutrin::platform
