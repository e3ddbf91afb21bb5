// Paths and UTF-8 text. On Windows a path holds UTF-16 and its narrow
// constructor and string() read and write the ANSI code page (MinGW's maps
// byte by byte), so a name with letters outside it is garbled or throws:
// every path made from text and every text made from a path goes through here.
// Neither way throws.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/utf.h"

namespace velutrin {

// The path `text` names. Where a path is bytes (Linux) they are kept as
// they are, so a folder whose name is in another encoding is the folder the
// user named. Where a path is UTF-16 (Windows) ill-formed UTF-8 has no name:
// each bad sequence becomes U+FFFD, so the caller gets a path (that names
// nothing it meant) rather than an exception.
[[nodiscard]] inline std::filesystem::path path_from_utf8(std::string_view text) {
#if defined(_WIN32)
  const std::string repaired = is_valid_utf8(text) ? std::string() : utf32_to_utf8(utf8_to_utf32(text));
  const std::string_view valid = repaired.empty() ? text : std::string_view(repaired);
  return {std::u8string(valid.begin(), valid.end())};
#else
  return {std::string(text)};
#endif
}

// A path as UTF-8 text, for files, error messages and logs.
[[nodiscard]] inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace velutrin
