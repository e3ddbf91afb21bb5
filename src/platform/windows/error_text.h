// The system's own description of a Win32 error code, for error texts.
#pragma once

#include <string>

namespace velutrin::platform::windows {

// The system's text for the code in UTF-8, without the closing full stop and
// line end; empty when the system has none.
[[nodiscard]] std::string win32_message(unsigned long code);

// "<message> (error <code>)"; the bare code when the system has no text.
[[nodiscard]] std::string win32_error_text(unsigned long code);

}  // namespace velutrin::platform::windows
