// Unicode character properties from tables generated at build time from the
// Unicode Character Database, the same on every system: no ICU, no C locale.
#pragma once

#include <string>
#include <string_view>

namespace velutrin::unicode {

// Full lower-case mapping without context: one-to-many mappings included
// (U+0130 "İ" becomes "i̇"), context-dependent ones (the final sigma,
// language-specific rules) left out. Malformed UTF-8 becomes U+FFFD.
[[nodiscard]] std::string to_lower(std::string_view text);

// The property White_Space (space, tab, line ends, U+00A0, U+3000, ...).
[[nodiscard]] bool is_white_space(char32_t code_point);

// A letter or a number: general category L* or N*.
[[nodiscard]] bool is_alphanumeric(char32_t code_point);

// A word character as regular expressions define \w: Alphabetic, marks,
// decimal digits, connector punctuation and Join_Control.
[[nodiscard]] bool is_word_character(char32_t code_point);

// `text` without White_Space at either end.
[[nodiscard]] std::string_view trim(std::string_view text);

// `text` without White_Space at its end.
[[nodiscard]] std::string_view trim_end(std::string_view text);

}  // namespace velutrin::unicode
