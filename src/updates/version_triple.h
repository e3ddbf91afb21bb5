// Release versions as the update index and the pending-install record carry
// them: exactly three unsigned 32-bit decimal pieces, "1.1.7".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velutrin::updates {

using VersionTriple = std::array<std::uint32_t, 3>;

// Nothing unless the text is three dot-separated pieces of decimal digits
// that each fit 32 bits: no signs, spaces, suffixes or empty pieces.
[[nodiscard]] std::optional<VersionTriple> parse_version_triple(std::string_view text);

// True only when both parse and `candidate` is strictly newer: anything that
// does not parse is never an update, so a malformed index cannot downgrade.
[[nodiscard]] bool is_newer_version(std::string_view candidate, std::string_view running);

}  // namespace velutrin::updates
