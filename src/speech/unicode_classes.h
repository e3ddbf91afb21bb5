// The two Unicode character classes that vocabulary parsing and transcript
// clean-up need, as regular-expression engines define them for \s and \w.
#pragma once

#include <string_view>

namespace velutrin::speech {

// The White_Space property (space, tab, line ends, NBSP, U+3000, ...).
[[nodiscard]] bool is_white_space(char32_t code_point);

// Alphabetic, marks, decimal digits, connector punctuation and Join_Control.
[[nodiscard]] bool is_word_character(char32_t code_point);

// `text` without the white space at its end (UTF-8 in, UTF-8 out).
[[nodiscard]] std::string_view trim_white_space_end(std::string_view text);

// `text` without the white space at both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace velutrin::speech
