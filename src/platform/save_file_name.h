// The name a save dialog hands back when the user typed one without an
// extension: the default extension is added, as the Windows dialog does with
// its default extension. A name that has an extension keeps it.
#pragma once

#include <string>
#include <string_view>

namespace velutrin::platform {

inline std::string with_default_extension(std::string path, std::string_view extension) {
  if (extension.empty()) return path;
  const auto name_start = path.find_last_of("/\\");
  const std::string_view name = std::string_view(path).substr(name_start == std::string::npos ? 0 : name_start + 1);
  // A leading dot names a hidden file, not an extension (".png" is a name).
  const auto dot = name.find_last_of('.');
  if (name.empty() || (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size())) return path;
  if (!path.empty() && path.back() == '.') path.pop_back();
  path += '.';
  path += extension;
  return path;
}

}  // namespace velutrin::platform
