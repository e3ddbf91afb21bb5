// Reading a whole file. Writing goes through platform/file_replace.h, which
// replaces a file atomically.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace velutrin {

// The file's bytes, unchanged. A missing file, a folder or a read error is an
// error naming the path; the text does not quote the content.
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace velutrin
