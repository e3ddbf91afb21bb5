/*
 * Registers the program for start at sign-in through a desktop entry in the user's autostart
 * folder, or deletes that entry. Switching on runs in a fixed order: locate the file, vet the
 * running executable, build the text, and only then touch the disk. The executable check, the
 * removal and the result type are shared with the Startup folder variant.
 */
#include "system/xdg_autostart.h"

#include <system_error>

#include "common/log.h"
#include "platform/file_replace.h"

namespace velutrin::system {

namespace {

constexpr std::string_view kLinuxExecutableName = "velutrin";

Result<std::filesystem::path> autostart_file(const platform::Environment& environment) {
  // A relative or empty value counts as unset, so the lookup falls through to HOME.
  if (const auto config = environment.variable("XDG_CONFIG_HOME"); config && std::filesystem::path(*config).is_absolute()) {
    return std::filesystem::path(*config) / "autostart" / "velutrin.desktop";
  }
  const auto home = environment.variable("HOME");
  if (!home || !std::filesystem::path(*home).is_absolute()) return fail("HOME is not set");
  return std::filesystem::path(*home) / ".config" / "autostart" / "velutrin.desktop";
}

// One argument of the Exec key, quoted, so spaces, quotes, '$' and '%' stay
// literal.
Result<std::string> exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    // A raw line break would end the Exec line and turn the rest into a line of its own.
    if (c == '\n' || c == '\r') return fail("the program's path or data folder holds a line break");
    // Inside a quoted argument these four take a backslash; the string
    // escaping of the file format then doubles every backslash.
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
    } else if (c == '\\') {
      // Three here plus the character itself make four: the file format halves them to two, and
      // the Exec quoting reads those as one. A quote likewise becomes \\" in the file, then \",
      // then a plain quote.
      quoted += "\\\\\\";
    } else if (c == '%') {
      // Doubled, since a single percent sign starts a field code such as %f.
      quoted += '%';
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

Result<std::string> autostart_desktop_entry(const std::filesystem::path& executable,
                                            std::span<const std::string> arguments) {
  auto exec = exec_argument(executable.string());
  if (!exec) return exec;
  for (const std::string& argument : arguments) {
    auto quoted = exec_argument(argument);
    if (!quoted) return quoted;
    *exec += " " + *quoted;
  }
  return "[Desktop Entry]\nType=Application\nName=Velutrin\nExec=" + *exec +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

Result<StartupRegistration> set_xdg_autostart(bool enabled, const platform::Environment& environment,
                                              std::span<const std::string> arguments) {
  const auto file = autostart_file(environment);
  if (!file) return std::unexpected(file.error());
  // Switching off comes before the executable check, so even a refused copy can remove the entry.
  if (!enabled) {
    if (auto removed = remove_startup_file(*file); !removed) return std::unexpected(std::move(removed.error()));
    return StartupRegistration{};
  }
  const auto executable = check_autostart_executable(environment.executable_path(), kLinuxExecutableName);
  if (!executable) {
    log_line("skipped startup registration: " + executable.error());
    return StartupRegistration{executable.error()};
  }
  const auto entry = autostart_desktop_entry(*executable, arguments);
  if (!entry) return std::unexpected(entry.error());
  std::error_code error;
  std::filesystem::create_directories(file->parent_path(), error);
  if (error) return fail(error.message());
  if (auto written = platform::write_file_atomically(*file, *entry); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return StartupRegistration{};
}

}  // namespace velutrin::system
