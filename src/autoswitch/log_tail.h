// Reading the end of a log without reading the whole file, and appending to
// a log that is kept small by rotation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velutrin::autoswitch {

// A log is rotated to "<name>.1" (replacing an older one) before it grows past this.
inline constexpr std::uintmax_t kLogSizeLimit = 1024 * 1024;

// The last `pieces` pieces of the text split at every line feed, joined
// again: a text ending with a line feed has an empty last piece, so n
// pieces are the last n - 1 lines and a line feed. 0 counts as 1.
[[nodiscard]] std::string last_pieces(std::string_view text, std::size_t pieces);

// last_pieces of the file, read backwards from its end in blocks, never
// more than `kLogSizeLimit` bytes. A missing or unreadable file, or text that
// is not UTF-8, gives the empty text.
[[nodiscard]] std::string read_log_tail(const std::filesystem::path& path, std::size_t pieces);

// The whole file when it is valid UTF-8, else the empty text.
[[nodiscard]] std::string read_log_text(const std::filesystem::path& path);

// Appends `line` and a line feed; a file that would pass `limit` is rotated
// first. The folder is not created here.
Status append_log_line(const std::filesystem::path& path, std::string_view line,
                       std::uintmax_t limit = kLogSizeLimit);

}  // namespace velutrin::autoswitch
