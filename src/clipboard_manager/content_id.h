// The identity of a clipboard content: kind, a hash and the byte length, so
// the same content copied again is recognised as a repeat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velutrin::clipboard_manager {

// 32-bit FNV-1a.
[[nodiscard]] std::uint32_t fnv1a32(std::string_view bytes);

// "<prefix><8 lower-case hex digits of FNV-1a>-<byte length>", the prefix
// being "T:" or "I:". Every byte is
// hashed: two screenshots of one screen that differ below the first rows are
// different contents.
[[nodiscard]] std::string clipboard_content_id(std::string_view prefix, std::string_view bytes);

// Whether `id` has exactly that form ("T" or "I", 1 to 20 digits of length).
[[nodiscard]] bool is_valid_content_id(std::string_view id);

}  // namespace velutrin::clipboard_manager
