/*
 * Turns the command line and the environment into one folder path, then derives the paths of the
 * files inside it and creates the folders and empty dictionaries. Nothing is remembered between
 * calls, so a caller that needs one steady answer keeps the chosen path and passes it on. Creation
 * failures come back as a Status.
 */
#include "config/runtime_dir.h"

#include <system_error>

#include "common/path_text.h"
#include "common/unicode.h"
#include "platform/user_data_files.h"

namespace velutrin::config {

std::filesystem::path fallback_runtime_dir(const platform::Environment& environment) {
  if (auto value = environment.variable(kRuntimeDirVariable); value && !value->empty()) {
    return path_from_utf8(*value);
  }
  if (auto executable = environment.executable_path()) {
    // A bare file name has an empty parent path, which must not be returned as a folder; it falls
    // through to ".".
    auto folder = executable->parent_path();
    if (!folder.empty()) return folder;
  }
  return ".";
}

std::optional<std::filesystem::path> given_runtime_dir(std::span<const std::string> arguments,
                                                       const platform::Environment& environment) {
  for (const std::string& argument : arguments) {
    if (!argument.starts_with(kRuntimeDirOption)) continue;
    // The prefix test above keeps the substr offset in range. For example, "--runtime-dir= data "
    // gives "data", while "--runtime-dir=  " gives an empty value and ends the search.
    const std::string_view value = unicode::trim(std::string_view(argument).substr(kRuntimeDirOption.size()));
    if (!value.empty()) return path_from_utf8(value);
    break;  // a blank first option is not passed over for a later one
  }
  // Also reached after a blank option, so the variable then still counts as a given folder.
  if (auto value = environment.variable(kRuntimeDirVariable); value && !value->empty()) {
    return path_from_utf8(*value);
  }
  return std::nullopt;
}

std::filesystem::path choose_runtime_dir(std::span<const std::string> arguments,
                                         const platform::Environment& environment) {
  if (auto given = given_runtime_dir(arguments, environment)) return *given;
  return fallback_runtime_dir(environment);
}

std::vector<std::string> runtime_dir_arguments_for_later_starts(std::span<const std::string> arguments,
                                                                const platform::Environment& environment) {
  const auto given = given_runtime_dir(arguments, environment);
  if (!given) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*given, error);
  // When the absolute path cannot be worked out, the folder is passed on as it was given.
  std::string folder = path_to_utf8(error ? *given : absolute);
  // The option's value is trimmed when read: a folder whose name ends in a
  // blank is named through itself, which ends in no blank.
  if (unicode::trim(folder).size() != folder.size()) {
    // For example, "/data/my " becomes "/data/my /.", which trimming leaves whole and which still
    // names the same folder.
    folder += std::filesystem::path::preferred_separator == '\\' ? "\\." : "/.";
  }
  return {std::string(kRuntimeDirOption) + folder};
}

std::filesystem::path settings_file_path(const std::filesystem::path& runtime_directory) {
  return runtime_directory / kSettingsFileName;
}

ClipboardStoragePaths clipboard_storage_paths(const std::filesystem::path& runtime_directory) {
  return {runtime_directory / "clipboard_history.json", runtime_directory / "history_images"};
}

UserDictionaryPaths user_dictionary_paths(const std::filesystem::path& runtime_directory) {
  const auto dictionaries = runtime_directory / "dicts";
  return {dictionaries / "en_user.txt", dictionaries / "ru_user.txt"};
}

Status ensure_file_exists(const std::filesystem::path& path) {
  std::error_code error;
  // The link itself is examined, not its target, so a dangling link counts as present. A failed
  // query also reports a type other than not_found; the error test sends it on to the creation
  // below, whose result then decides.
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error) {
    return ok();
  }
  // A bare file name has no parent, so there is no folder to create.
  if (path.has_parent_path()) {
    if (auto folders = platform::create_private_directories(path.parent_path()); !folders) return folders;
  }
  // "Already there" (made by someone else in between) is as good as created.
  auto created = platform::create_private_file_exclusive(path, {});
  if (!created) return std::unexpected(std::move(created.error()));
  return ok();
}

Status prepare_runtime_layout(const std::filesystem::path& runtime_directory) {
  const UserDictionaryPaths dictionaries = user_dictionary_paths(runtime_directory);
  // Both dictionaries share this parent, so one call serves the two files created below.
  if (auto made = platform::create_private_directories(dictionaries.english.parent_path()); !made) return made;
  if (auto made = platform::create_private_directories(clipboard_storage_paths(runtime_directory).image_folder);
      !made) {
    return made;
  }
  if (auto made = ensure_file_exists(dictionaries.english); !made) return made;
  return ensure_file_exists(dictionaries.russian);
}

}  // namespace velutrin::config
