// In the Russian layout Shift with the semicolon key gives the capital Ж where
// the US layout gives a colon. A word ending in Ж right before a space or a
// parenthesis almost always meant a colon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velutrin::autoswitch_plan {

// The text to type in place of the word and its delimiter, or nothing when
// the correction does not apply.
[[nodiscard]] std::optional<std::string> plan_zhe_to_colon(std::string_view word, std::string_view delimiter);

}  // namespace velutrin::autoswitch_plan
