// Files that belong to the user alone: created readable and writable by the
// current user only, written through to the disk before a write reports
// success, and (for a file several processes may open at once) locked.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velutrin::platform {

// An open file held under an exclusive whole-file lock; closing it (the
// object's end) releases the lock.
class LockedFile {
 public:
  virtual ~LockedFile() = default;
  // The whole content, from the start.
  [[nodiscard]] virtual Result<std::string> read_all() = 0;
  // Writes `text` at the start of the file and flushes it to the disk.
  [[nodiscard]] virtual Status write_at_start(std::string_view text) = 0;
};

// Opens `path` for reading and writing, creating it (user-only) when missing
// and never truncating it; other processes may still open it. Waits for the
// exclusive lock.
[[nodiscard]] Result<std::unique_ptr<LockedFile>> open_locked_file(const std::filesystem::path& path);

// Creates or truncates `path` (user-only when created), writes `text`, flushes
// it to the disk and closes it. On an error the file is left as it is.
[[nodiscard]] Status write_private_file(const std::filesystem::path& path, std::string_view text);

}  // namespace velutrin::platform
