// The built-in instruction put before every correction prompt. The same bytes
// mark a request as a correction request, whose answer is checked line by
// line instead of being cleaned up.
#pragma once

#include <string_view>

namespace velutrin::api {

extern const std::string_view kCorrectionInstruction;

}  // namespace velutrin::api
