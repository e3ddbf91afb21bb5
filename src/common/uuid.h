// UUIDs: building a version-4 UUID from random bytes, the canonical text form
// and a parser for the usual textual forms. Drawing the random bytes is the
// caller's part (platform/secure_random.h: new_random_uuid()), so this layer
// stays free of the operating system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velutrin {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const Uuid&, const Uuid&) = default;
};

// Sets the version (4) and variant (RFC 4122) bits over 16 random bytes.
[[nodiscard]] Uuid uuid_v4_from_random(std::span<const std::byte, 16> random);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case (36 characters).
[[nodiscard]] std::string format_uuid(const Uuid& uuid);

// Accepts, with hex digits in either case: 32 hex digits; the hyphenated
// 8-4-4-4-12 form; the hyphenated form in braces; the hyphenated form after
// "urn:uuid:". Nothing else: no surrounding spaces or line ends.
[[nodiscard]] std::optional<Uuid> parse_uuid(std::string_view text);

}  // namespace velutrin
