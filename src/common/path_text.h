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
  const std::string valid = to_valid_utf8(text);
  return {std::u8string(valid.begin(), valid.end())};
#else
  return {std::string(text)};
#endif
}

// A path as UTF-8 text, for files, error messages and logs. Where a path is
// bytes (Linux) they are kept as they are, so the text names the same file
// again, but it need not be well-formed UTF-8.
[[nodiscard]] inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// A path as text for a person or a page to read (command answers, the
// diagnostics): always well-formed UTF-8, so a JSON answer that holds it
// cannot fail. A name in another encoding shows U+FFFD for each byte that
// is not UTF-8; such a text no longer names the file.
[[nodiscard]] inline std::string path_to_shown_text(const std::filesystem::path& path) {
  return to_valid_utf8(path_to_utf8(path));
}

}  // namespace velutrin
