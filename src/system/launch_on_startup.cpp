#include "system/launch_on_startup.h"

#include <array>
#include <fstream>
#include <iostream>
#include <system_error>

#include "common/command_line_quote.h"
#include "common/path_text.h"
#include "common/utf.h"
#include "platform/error_code_text.h"
#include "platform/file_replace.h"

namespace velutrin::system {

namespace {

constexpr std::array<std::string_view, 8> kSuspiciousParts{
    "\\temp\\", "/temp/", "\\appdata\\local\\temp\\", "installer", "setup", "nsis", "\\update\\", "/update/"};

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Paths as UTF-8 on every system (a Windows narrow conversion would use the
// ANSI code page and fail on other scripts).
std::string display_text(const std::filesystem::path& path) { return utf16_to_utf8(path.u16string()); }

std::string error_text(const std::error_code& error) { return platform::error_code_text(error); }

// The shell's Startup folder; where the shell cannot say, the one under
// APPDATA that a profile keeps unless it is redirected.
std::optional<std::filesystem::path> startup_folder(const platform::Environment& environment) {
  if (auto folder = environment.known_folder(platform::KnownFolder::startup)) return folder;
  const auto app_data = environment.variable("APPDATA");
  if (!app_data || app_data->empty()) return std::nullopt;
  return path_from_utf8(*app_data) / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
}

}  // namespace

Result<std::filesystem::path> check_autostart_executable(const std::optional<std::filesystem::path>& executable,
                                                         std::string_view executable_name) {
  if (!executable) return fail("The path of the running program is unknown");
  const std::string path = display_text(*executable);
  const std::u16string wide_name = executable->filename().u16string();
  if (wide_name.empty() || !is_valid_utf16(wide_name)) return fail("Executable file name is not valid Unicode");
  const std::string name = utf16_to_utf8(wide_name);
  if (ascii_lower(name) != ascii_lower(std::string(executable_name))) {
    return fail("refusing to register autostart from unexpected executable: " + path);
  }
  const std::string lowered = ascii_lower(path);
  for (const auto part : kSuspiciousParts) {
    if (lowered.find(part) != std::string::npos) {
      return fail("refusing to register autostart from suspicious path: " + path);
    }
  }
  return *executable;
}

std::string startup_script(const std::filesystem::path& executable, std::span<const std::string> arguments) {
  // The command line: the path in quotes, then the arguments by the usual
  // quoting rules; inside the script's string every quote is doubled.
  std::string command = "\"" + display_text(executable) + "\"";
  if (!arguments.empty()) command += " " + join_command_line_arguments(arguments);
  //
  // Run replaces each %NAME% of a defined variable in its command, and
  // Windows knows no escape for a percent sign. The expansion makes one pass,
  // so each sign is written as a variable the script itself sets to "%": the
  // folder reaches the program as it is named.
  constexpr std::string_view kPercentVariable = "VELUTRIN_PERCENT_SIGN";
  std::string literal;
  for (const char c : command) {
    if (c == '%') {
      literal += "%" + std::string(kPercentVariable) + "%";
      continue;
    }
    literal += c;
    if (c == '"') literal += '"';
  }
  std::string script = "Set shell = CreateObject(\"WScript.Shell\")\r\n";
  if (command.find('%') != std::string::npos) {
    script += "shell.Environment(\"Process\")(\"" + std::string(kPercentVariable) + "\") = \"%\"\r\n";
  }
  return script + "shell.Run \"" + literal + "\", 0, False\r\n";
}

std::string startup_script_file(const std::filesystem::path& executable, std::span<const std::string> arguments) {
  // Windows Script Host reads a file without a byte-order mark in the ANSI
  // code page and knows no UTF-8 mark: UTF-16 with its mark reads right for
  // every path.
  const std::u16string text = utf8_to_utf16(startup_script(executable, arguments));
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

Status remove_startup_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto state = std::filesystem::symlink_status(path, error);
  if (state.type() == std::filesystem::file_type::not_found) return ok();
  if (error) return fail(error_text(error));
  if (!std::filesystem::remove(path, error) && error) return fail(error_text(error));
  return ok();
}

Result<StartupRegistration> set_launch_on_startup(bool enabled, const platform::Environment& environment,
                                                  platform::ShellLinks& links, std::span<const std::string> arguments) {
  const auto found = startup_folder(environment);
  if (!found) return fail("APPDATA is not set");
  const std::filesystem::path& folder = *found;
  const auto link = folder / "Velutrin.lnk";
  const auto script = folder / "Velutrin.vbs";
  if (!enabled) {
    if (auto removed = remove_startup_file(link); !removed) return std::unexpected(std::move(removed.error()));
    if (auto removed = remove_startup_file(script); !removed) return std::unexpected(std::move(removed.error()));
    return StartupRegistration{};
  }
  const auto executable = check_autostart_executable(environment.executable_path());
  if (!executable) {
    std::cerr << "[velutrin] skipped startup registration: " << executable.error() << '\n';
    return StartupRegistration{executable.error()};
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  Status shortcut = error ? Status(fail(error_text(error))) : ok();
  if (shortcut) {
    if (!executable->has_parent_path()) {
      shortcut = fail("Executable has no parent directory");
    } else {
      shortcut = links.save(link, platform::ShellLinkSpec{*executable, executable->parent_path(), "Velutrin",
                                                          *executable, 0, join_command_line_arguments(arguments)});
    }
  }
  if (shortcut) {
    // A script left from an earlier fallback would start a second copy.
    if (auto removed = remove_startup_file(script); !removed) return std::unexpected(std::move(removed.error()));
    return StartupRegistration{};
  }
  std::filesystem::create_directories(folder, error);
  Status written = error ? Status(fail(error_text(error))) : platform::write_file_atomically(script, startup_script_file(*executable, arguments));
  if (!written) return fail(shortcut.error() + "; fallback failed: " + written.error());
  return StartupRegistration{};
}

}  // namespace velutrin::system
