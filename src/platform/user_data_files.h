// Folders and files that hold the user's own data (settings with the account
// token, dictionaries with typed words, keys): on Linux only the user may
// open them (folders 0700, files 0600); on Windows they inherit the ACL of the
// folder they are created in. Replacing a file's content is
// platform/file_replace.h's write_file_atomically(..., FileAccess::kUserOnly).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velutrin::platform {

// Creates `folder` and every missing folder above it. Folders that exist
// are left as they are. Fails when `folder` cannot be made a folder.
[[nodiscard]] Status create_private_directories(const std::filesystem::path& folder);

// Creates the file `path` holding `bytes` only when nothing is there yet
// (CREATE_NEW, O_EXCL): it never truncates or replaces, and a file with
// content appears whole or not at all. Yields false when something already
// was at `path`; the folder must exist.
[[nodiscard]] Result<bool> create_private_file_exclusive(const std::filesystem::path& path, std::string_view bytes);

// The whole content of the file at `path`, opened so that a concurrent
// write_file_atomically() of the same file still succeeds (on Windows the
// file is shared for reading, writing and deletion; a plain C runtime open
// would make the replacing rename fail while it is open).
[[nodiscard]] Result<std::string> read_user_data_file(const std::filesystem::path& path);

}  // namespace velutrin::platform
