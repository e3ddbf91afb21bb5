// The clean-up applied to AI answers before they reach the user, and the
// whitespace tidying the grammar-service path shares with it. Whitespace is
// Unicode White_Space (no-break space, ideographic space, next line ...),
// judged per character, never per byte.
#pragma once

#include <string>
#include <string_view>

namespace velutrin::api {

// True when `text` is empty or only White_Space.
[[nodiscard]] bool is_blank(std::string_view text);

// En dash and em dash become "-"; nothing else changes.
[[nodiscard]] std::string replace_long_dashes(std::string_view text);

// Every whitespace run becomes one space (a leading run stays as one space),
// the space before ASCII ! , . : ; ? goes, and the end is right-trimmed.
[[nodiscard]] std::string collapse_line_whitespace(std::string_view line);

// Splits at "\n" (a "\r" before it belongs to the break), collapses each
// line, joins with "\n" and trims the whole.
[[nodiscard]] std::string tidy_lines_whitespace(std::string_view text);

// Trim, one pair of enclosing ASCII quotes off, an echoed correction
// instruction off, long dashes, tidy lines, then a closing full stop unless
// the text ends with a closing character.
[[nodiscard]] std::string clean_ai_answer(std::string_view answer);

}  // namespace velutrin::api
