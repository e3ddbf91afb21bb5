#include "platform/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace velutrin::platform {

Status fill_secure_random(std::span<std::byte> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // Requests above 256 bytes may return short; loop until all are filled.
    const ssize_t count = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot read secure random bytes: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(count);
  }
  return ok();
}

}  // namespace velutrin::platform
