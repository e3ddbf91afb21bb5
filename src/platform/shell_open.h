// Opening a file through the shell, as Explorer would: ShellExecuteExW with
// the verb "open", no working folder, SW_SHOW and the process handle asked
// for and closed at once (the caller does not wait). The update install
// starts the downloaded installer this way.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace velutrin::platform {

// `parameters` go to the started program as given. The error is the system's
// text with its code. On Linux nothing is started: the installer is a
// Windows program.
[[nodiscard]] Status shell_open(const std::filesystem::path& file, const std::string& parameters);

}  // namespace velutrin::platform
