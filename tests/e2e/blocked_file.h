// A user data file the program cannot read, for the browser tests: a folder
// stands where the file is (the file itself waits beside it), so every read
// fails as it does on a disk or share that stops answering, and the test
// gives the file back when the disk "answers" again.
#pragma once

#include <filesystem>
#include <string_view>

#include "commands/dispatcher.h"
#include "common/result.h"

namespace velutrin::testing {

[[nodiscard]] Status block_file(const std::filesystem::path& path);
[[nodiscard]] Status unblock_file(const std::filesystem::path& path);

// `e2e_block_<part>_file` and `e2e_unblock_<part>_file`, each taking `file`,
// a path inside `folder`.
[[nodiscard]] Status add_blocked_file_commands(commands::Dispatcher& dispatcher, std::string_view part,
                                               std::filesystem::path folder);

}  // namespace velutrin::testing
