// The few Unicode text operations the typing corrections and the dictionaries
// need: white space, trimming, full lower-casing and the alphanumeric test.
// Lower-casing covers the scripts people type with the layouts we handle
// (Latin, Greek, Cyrillic and their common extensions), with the one
// length-changing mapping among them (U+0130).
#pragma once

#include <string>
#include <string_view>

namespace velutrin::autoswitch_plan {

[[nodiscard]] bool is_white_space(char32_t c);
[[nodiscard]] bool is_alphanumeric(char32_t c);
[[nodiscard]] char32_t to_lower_simple(char32_t c);

// Full lower-case mapping of a UTF-8 text.
[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] std::u32string to_lower(std::u32string_view text);

// The text without white space at either end.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::u32string_view trim(std::u32string_view text);

// Number of code points of a UTF-8 text.
[[nodiscard]] std::size_t count_characters(std::string_view text);

}  // namespace velutrin::autoswitch_plan
