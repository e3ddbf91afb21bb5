// Folders and files that hold the user's own data (settings with the account
// token, dictionaries with typed words, keys): on Linux only the user may
// open them (folders 0700, files 0600); on Windows they inherit the ACL of the
// folder they are created in. Replacing a file's content is
// platform/file_replace.h's write_file_atomically(..., FileAccess::kUserOnly).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace velutrin::platform {

// Creates `folder` and every missing folder above it, each user-only. On
// Linux an existing `folder` of the user that others may open is narrowed to
// 0700 (it was made by an older version or under a wide umask); folders above
// it and folders of other users are left as they are. Fails when `folder`
// cannot be made a folder.
[[nodiscard]] Status create_private_directories(const std::filesystem::path& folder);

// Creates the file `path` holding `bytes` only when nothing is there yet
// (CREATE_NEW, O_EXCL): it never truncates or replaces, and a file with
// content appears whole or not at all. Yields false when something already
// was at `path`; the folder must exist.
[[nodiscard]] Result<bool> create_private_file_exclusive(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` to the file at `path`, creating it user-only when missing
// (Linux 0600; on Windows it inherits its folder's ACL). For the program's
// own logs (update.log, touchpad.log). Anything but a regular file at
// `path` is refused, never written through; the folder must exist.
[[nodiscard]] Status append_user_data_file(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` into the file at `path` only when it already exists and is
// an empty regular file (no link, device or folder); it never creates a file.
// For a result that another process made the file for, possibly under
// another account: a file with content, or none, is refused.
[[nodiscard]] Status fill_empty_file(const std::filesystem::path& path, std::string_view bytes);

// Why a user data file could not be read. A caller that sets aside or
// replaces a file it cannot read does so only when the file is at fault: a
// failure of this system says nothing about the file.
enum class ReadFault {
  missing,  // nothing at the path
  // What is at the path cannot be read as it is, however often it is tried:
  // no regular file, larger than allowed, or closed to this user.
  file,
  // This system failed for now (out of file handles or memory, an I/O
  // error): the file itself may be fine.
  system,
};

struct UserDataReadError {
  ReadFault fault = ReadFault::system;
  std::string text;  // the path and what went wrong
};

// The whole content of the regular file at `path`, at most `max_bytes` of it.
// The open never waits (a FIFO planted at the path would block it forever)
// and anything but a regular file is an error, as is a file larger than
// `max_bytes`: that is refused before anything is allocated for it (a link to
// /dev/zero is not read at all). The file is opened so that a concurrent
// write_file_atomically() of the same file still succeeds (on Windows it is
// shared for reading, writing and deletion; a plain C runtime open would make
// the replacing rename fail while it is open). A missing file is an error.
[[nodiscard]] std::expected<std::string, UserDataReadError> read_user_data_file_or_fault(
    const std::filesystem::path& path, std::size_t max_bytes);

// The same, when why it failed does not matter.
[[nodiscard]] inline Result<std::string> read_user_data_file(const std::filesystem::path& path,
                                                             std::size_t max_bytes) {
  auto content = read_user_data_file_or_fault(path, max_bytes);
  if (!content) return fail(std::move(content.error().text));
  return std::move(*content);
}

// Fails unless `path` is a regular file right now, checked the same way
// without reading it: for files another library opens by name (the speech
// model), which would block on a FIFO.
[[nodiscard]] Status require_regular_file(const std::filesystem::path& path);

}  // namespace velutrin::platform
