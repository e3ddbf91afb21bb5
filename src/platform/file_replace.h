// Replacing a file's content so that a crash or a concurrent reader sees
// either the old content or the new, never a partial file: the bytes go to a
// new file in the same folder, are flushed to the disk, and that file is
// renamed over the old one (MoveFileEx with MOVEFILE_REPLACE_EXISTING on
// Windows, rename(2) on Linux).
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace velutrin::platform {

enum class FileAccess {
  // As other files the program creates. On Linux a file being replaced keeps
  // its permission bits; a new one gets the usual mode under the umask.
  kDefault,
  // Readable and writable by the user only: mode 0600 on Linux. On Windows
  // the file inherits its folder's ACL, which under the user profile already
  // admits only the user.
  kUserOnly,
};

// Replaces (or creates) `path` with `bytes`. The folder must exist. On any
// error the old file is untouched and no temporary file is left behind.
[[nodiscard]] Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                           FileAccess access = FileAccess::kDefault);

// The same, but `path` is only created, never replaced: false when something
// already is there (then nothing changed). Of several writers racing for one
// new file exactly one wins, and readers see it whole or not at all.
[[nodiscard]] Result<bool> create_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                  FileAccess access = FileAccess::kDefault);

}  // namespace velutrin::platform
