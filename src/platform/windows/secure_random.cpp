#include "platform/secure_random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <string>

namespace velutrin::platform {

Status fill_secure_random(std::span<std::byte> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - filled, std::numeric_limits<ULONG>::max());
    const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data() + filled),
                                            static_cast<ULONG>(chunk), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      return fail("cannot read secure random bytes: status " +
                  std::to_string(static_cast<unsigned long>(status)));
    }
    filled += chunk;
  }
  return ok();
}

}  // namespace velutrin::platform
