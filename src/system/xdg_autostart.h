// Start at sign-in on Linux desktops: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/velutrin.desktop (~/.config/autostart when the
// variable is unset), which the session starts at login.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "common/result.h"
#include "platform/environment.h"
#include "system/launch_on_startup.h"

namespace velutrin::system {

// The entry's exact text: the program started with `arguments`, each (and
// the path) quoted and escaped for the Exec key so spaces, quotes, '$' and
// '%' in them stay literal.
[[nodiscard]] Result<std::string> autostart_desktop_entry(const std::filesystem::path& executable,
                                                          std::span<const std::string> arguments = {});

// Writes (on) or removes (off) the entry, which starts the program with
// `arguments` (the data folder it was given); a refused executable is a
// warning with nothing written.
[[nodiscard]] Result<StartupRegistration> set_xdg_autostart(bool enabled, const platform::Environment& environment,
                                                            std::span<const std::string> arguments = {});

}  // namespace velutrin::system
