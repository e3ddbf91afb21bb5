// Shell shortcuts (.lnk files). Mirrors CoCreateInstance(CLSID_ShellLink) with
// IShellLinkW (SetPath, SetArguments, SetWorkingDirectory, SetDescription,
// SetIconLocation) and IPersistFile::Save / Load, in a single-threaded COM
// apartment entered and left within each call.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"

namespace velutrin::platform {

struct ShellLinkSpec {
  std::filesystem::path target;
  std::filesystem::path working_folder;
  std::string description;
  std::filesystem::path icon_path;
  int icon_index{0};
  // The command line after the program, already quoted; empty for none.
  std::string arguments;
  friend bool operator==(const ShellLinkSpec&, const ShellLinkSpec&) = default;
};

class ShellLinks {
 public:
  virtual ~ShellLinks() = default;
  // Creates or replaces the shortcut file; the error is the system's text
  // for the failing call.
  [[nodiscard]] virtual Status save(const std::filesystem::path& link, const ShellLinkSpec& spec) = 0;
  // What a shortcut file points at.
  [[nodiscard]] virtual Result<ShellLinkSpec> load(const std::filesystem::path& link) const = 0;
};

// COM shell links on Windows; on Linux a stand-in that writes the fields as
// text, as Linux desktops start programs from .desktop files instead.
[[nodiscard]] std::unique_ptr<ShellLinks> make_shell_links();

}  // namespace velutrin::platform
