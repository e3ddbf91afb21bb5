// Small text helpers over the common Unicode tables that the typing
// corrections and the dictionaries share.
#pragma once

#include <string>
#include <string_view>

namespace velutrin::autoswitch_plan {

// Full lower-case mapping of a sequence of code points.
[[nodiscard]] std::u32string to_lower(std::u32string_view text);

// The code points without White_Space at either end.
[[nodiscard]] std::u32string_view trim(std::u32string_view text);

// Number of code points of a UTF-8 text.
[[nodiscard]] std::size_t count_characters(std::string_view text);

}  // namespace velutrin::autoswitch_plan
