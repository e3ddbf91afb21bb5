// Base64 with the standard alphabet and padding (RFC 4648 section 4).
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace velutrin {

[[nodiscard]] std::string encode_base64(std::string_view bytes);

// Strict: the length is a multiple of four, only alphabet characters before
// at most two '=' at the very end, no whitespace, and the unused bits of the
// last group are zero, so every byte string has exactly one accepted text.
// The error text does not quote the input.
[[nodiscard]] Result<std::string> decode_base64(std::string_view text);

}  // namespace velutrin
