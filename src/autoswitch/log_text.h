// How the engine's logs show typed text: in double quotes, with control
// characters and combining marks escaped, so one entry stays on one line and
// an invisible character can still be seen.
#pragma once

#include <string>
#include <string_view>

namespace velutrin::autoswitch {

// A backslash before a double quote or backslash; \t, \r, \n and \0 for
// those; \u{hex} for other control characters and for combining marks.
[[nodiscard]] std::string quote_for_log(std::string_view text);

}  // namespace velutrin::autoswitch
