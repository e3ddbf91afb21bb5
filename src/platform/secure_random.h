// The operating system's cryptographic random source (getrandom on Linux,
// BCryptGenRandom on Windows), and what is built on it.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "common/result.h"
#include "common/uuid.h"

namespace velutrin::platform {

// Fills `bytes` completely or fails; never falls back to a weaker source.
[[nodiscard]] Status fill_secure_random(std::span<std::byte> bytes);

// A new random version-4 UUID.
[[nodiscard]] inline Result<Uuid> new_random_uuid() {
  std::array<std::byte, 16> random{};
  if (auto filled = fill_secure_random(random); !filled) return fail(std::move(filled.error()));
  return uuid_v4_from_random(random);
}

}  // namespace velutrin::platform
