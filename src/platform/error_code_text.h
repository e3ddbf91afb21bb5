// The text of a system error code for the user, in UTF-8 on every system.
// On Windows std::system_category().message() asks the system in the ANSI
// code page, so a Russian system's texts would not be UTF-8.
#pragma once

#include <string>
#include <system_error>

namespace velutrin::platform {

// "<message> (<code>)".
[[nodiscard]] std::string error_code_text(const std::error_code& error);

}  // namespace velutrin::platform
