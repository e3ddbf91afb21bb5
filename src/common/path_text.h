// Paths and UTF-8 text, both ways, without the narrow code page and without
// throwing: path::string() converts through the code page on Windows and can
// throw, and so does a path made from UTF-8 that is not well-formed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/utf.h"

namespace velutrin {

[[nodiscard]] inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// The path `text` names. Ill-formed UTF-8 has no Windows name: each bad
// sequence becomes U+FFFD, so the caller gets a path (that names nothing it
// meant) rather than an exception.
[[nodiscard]] inline std::filesystem::path path_from_utf8(std::string_view text) {
  const std::string repaired = is_valid_utf8(text) ? std::string() : utf32_to_utf8(utf8_to_utf32(text));
  const std::string_view valid = repaired.empty() ? text : std::string_view(repaired);
  return {std::u8string(valid.begin(), valid.end())};
}

}  // namespace velutrin
