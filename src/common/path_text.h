// A path as UTF-8 text for error messages and logs. path::string() converts
// through the narrow code page on Windows and can throw; this never does.
#pragma once

#include <filesystem>
#include <string>

namespace velutrin {

[[nodiscard]] inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace velutrin
