// Starting the program when the user signs in: a shortcut in the user's
// Startup folder (the shell's, normally APPDATA\Microsoft\Windows\Start
// Menu\Programs\Startup), or,
// when no shortcut can be made, a two-line script there that starts it
// hidden. Per user, without elevation and without the registry.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/environment.h"
#include "platform/shell_link.h"

namespace velutrin::system {

struct StartupRegistration {
  // Set when the switch is on but nothing was registered because the
  // executable was refused: the page shows it instead of claiming success.
  std::optional<std::string> warning;
};

// The running executable, refused when it is not `executable_name` (ASCII
// case ignored) or lies in a temporary, installer or update folder (a copy
// that will not be there at the next sign-in).
[[nodiscard]] Result<std::filesystem::path> check_autostart_executable(
    const std::optional<std::filesystem::path>& executable, std::string_view executable_name = "velutrin.exe");

// The fallback script's text: it starts the program with `arguments`.
[[nodiscard]] std::string startup_script(const std::filesystem::path& executable,
                                         std::span<const std::string> arguments = {});
// The script file's exact bytes: the text in UTF-16 (little-endian) after its
// byte-order mark, as Windows Script Host reads a path in any script.
[[nodiscard]] std::string startup_script_file(const std::filesystem::path& executable,
                                              std::span<const std::string> arguments = {});

// Deletes the file when it is there. A path whose state cannot be read is an
// error, never counted as removed.
[[nodiscard]] Status remove_startup_file(const std::filesystem::path& path);

// The shortcut (or the script) starts the program with `arguments`: the
// data folder this start was given, which the start at sign-in would not
// have otherwise.
[[nodiscard]] Result<StartupRegistration> set_launch_on_startup(bool enabled, const platform::Environment& environment,
                                                                platform::ShellLinks& links,
                                                                std::span<const std::string> arguments = {});

}  // namespace velutrin::system
