// Reading a whole file. Writing goes through platform/file_replace.h, which
// replaces a file atomically.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace velutrin {

// The file's bytes, unchanged. A missing file, a folder or a read error is an
// error naming the path; the text does not quote the content.
// On Windows the file is open without FILE_SHARE_DELETE while it is read, so
// a concurrent replace of the same file can fail; files that other threads
// replace are read with platform/user_data_files.h instead.
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace velutrin
