// Paths and UTF-8 text. On Windows a path holds UTF-16 and its narrow
// constructor and string() read and write the ANSI code page (MinGW's maps
// byte by byte), so a name with letters outside it is garbled or throws:
// every path made from text and every text made from a path goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velutrin {

// A UTF-8 text as a path.
[[nodiscard]] inline std::filesystem::path path_from_utf8(std::string_view text) {
  return {std::u8string(text.begin(), text.end())};
}

// A path as UTF-8 text, for files, error messages and logs; never throws.

[[nodiscard]] inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace velutrin
