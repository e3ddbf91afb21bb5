// The runtime directory: the one folder that holds everything the program
// keeps on disk (settings, dictionaries, histories, logs, queues, models).
// The composition root chooses it once at start-up, from the command line or
// the environment, and passes the folder to every component that keeps
// files; each joins its file names to it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/path_text.h"
#include "common/result.h"
#include "platform/environment.h"

namespace velutrin::config {

inline constexpr std::string_view kRuntimeDirOption = "--runtime-dir=";
inline constexpr std::string_view kRuntimeDirVariable = "VELUTRIN_RUNTIME_DIR";
inline constexpr std::string_view kSettingsFileName = "Velutrin.ini";

// Where the data lives when nothing was chosen: VELUTRIN_RUNTIME_DIR when set
// and not empty (untrimmed), else the running executable's folder, else ".".
// Evaluated afresh on every call.
[[nodiscard]] std::filesystem::path fallback_runtime_dir(const platform::Environment& environment);

// The start-up choice. The first argument that begins with "--runtime-dir="
// decides alone: its value, trimmed, when not blank, else the fallback
// (later such arguments are not looked at). Without one:
// VELUTRIN_RUNTIME_DIR when set and not empty, untrimmed, else the fallback.
// A relative path stays relative: it is resolved against the working folder
// whenever a file is opened.
[[nodiscard]] std::filesystem::path choose_runtime_dir(std::span<const std::string> arguments,
                                                       const platform::Environment& environment);

// The folder when it was given, by the first "--runtime-dir=" argument (not
// blank) or by VELUTRIN_RUNTIME_DIR; none when it falls back to the
// executable's folder.
[[nodiscard]] std::optional<std::filesystem::path> given_runtime_dir(std::span<const std::string> arguments,
                                                                     const platform::Environment& environment);

// What a later start of the program (at sign-in, with neither this command
// line nor this environment) needs to use the same folder: "--runtime-dir="
// with the given folder made absolute; nothing when the folder was not given.
[[nodiscard]] std::vector<std::string> runtime_dir_arguments_for_later_starts(
    std::span<const std::string> arguments, const platform::Environment& environment);

// Fixed names inside a runtime directory.
[[nodiscard]] std::filesystem::path settings_file_path(const std::filesystem::path& runtime_directory);

struct ClipboardStoragePaths {
  std::filesystem::path history_file;  // clipboard_history.json
  std::filesystem::path image_folder;  // history_images
};
[[nodiscard]] ClipboardStoragePaths clipboard_storage_paths(const std::filesystem::path& runtime_directory);

struct UserDictionaryPaths {
  std::filesystem::path english;  // dicts/en_user.txt
  std::filesystem::path russian;  // dicts/ru_user.txt
};
[[nodiscard]] UserDictionaryPaths user_dictionary_paths(const std::filesystem::path& runtime_directory);

// Makes sure something is at `path`: anything there (even a folder) counts
// and is left alone; otherwise the missing parent folders and an empty file
// are created. The file is created exclusively, so a file another writer
// creates at the same moment is never truncated.
[[nodiscard]] Status ensure_file_exists(const std::filesystem::path& path);

// Creates the fixed layout, stopping at the first error: the folders "dicts"
// and "history_images" (with the runtime directory itself when missing), then
// the empty user dictionaries that are missing. Folders and files are
// private to the user.
[[nodiscard]] Status prepare_runtime_layout(const std::filesystem::path& runtime_directory);

}  // namespace velutrin::config
