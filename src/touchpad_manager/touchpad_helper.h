// The elevated helper: the program started again with administrator rights
// just to switch the touchpad, reporting "OK" or "ERROR: ..." in a result
// file that the first copy reads.
//
// Anyone can start the program elevated with arguments of their choosing, so
// the helper writes only a file of its own kind: velutrin_touchpad_<32 hex>.txt
// directly in the user's temporary folder, created new (never an existing
// file, never through a link).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/uuid.h"

namespace velutrin::touchpad_manager {

// The helper run's two options, each followed by its value.
inline constexpr std::string_view helper_mode_option = "--touchpad-mode=";
inline constexpr std::string_view helper_result_option = "--touchpad-result=";

struct HelperRequest {
  bool block{false};
  std::optional<std::string> result_path;
};

// Nothing unless an argument starts with --touchpad-mode=; "disable" in any
// letter case blocks, any other value unblocks.
[[nodiscard]] std::optional<HelperRequest> parse_helper_arguments(const std::vector<std::string>& arguments);

// The result file of one elevated run.
[[nodiscard]] std::filesystem::path helper_result_path(const std::filesystem::path& temp_folder, const Uuid& uuid);

// True only for an absolute path without "." or ".." parts whose file name
// is of our own pattern. The elevated copy may run under another account
// (a standard user approving as an administrator), whose temporary folder is
// not the first copy's, so the folder is not what tells our file: the first
// copy creates it empty beforehand, and the helper only fills such a file.
[[nodiscard]] bool is_helper_result_path(const std::filesystem::path& path);

// The parameters the first copy passes to the elevated one.
[[nodiscard]] std::string helper_parameters(bool block, const std::filesystem::path& result_file);

// What the first copy makes of the result file's text.
[[nodiscard]] Status interpret_helper_result(std::string_view text);

}  // namespace velutrin::touchpad_manager
