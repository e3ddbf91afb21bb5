/*
 * Builds the paths of the model folder, its partial archive and its unpack folder, and answers
 * from the file system alone whether each is there. Nothing is cached, so every call sees the
 * current state of the disk.
 */
#include "voice_dictation/model_files.h"

#include <string_view>
#include <system_error>

namespace velutrin::voice_dictation {
namespace {

// All three paths derive from this name, so changing it makes an installed model and a started
// download go unnoticed.
constexpr std::string_view kModelFolder = "velutrin-model-v3";

std::filesystem::path models_dir(const std::filesystem::path& runtime_dir) { return runtime_dir / "models"; }

}  // namespace

std::filesystem::path partial_download_path(const std::filesystem::path& runtime_dir) {
  return models_dir(runtime_dir) / (std::string(kModelFolder) + ".zip.partial");
}

std::filesystem::path extracting_dir(const std::filesystem::path& runtime_dir) {
  return models_dir(runtime_dir) / (std::string(kModelFolder) + ".extracting");
}

std::filesystem::path voice_model_dir(const std::filesystem::path& runtime_dir) {
  return models_dir(runtime_dir) / std::string(kModelFolder);
}

// Checks presence, not size or content. A file system error counts as not installed instead of
// throwing.
bool is_voice_model_installed(const std::filesystem::path& runtime_dir) {
  std::error_code error;
  const auto dir = voice_model_dir(runtime_dir);
  if (!std::filesystem::is_directory(dir, error)) return false;
  for (const auto name : kVoiceModelFiles) {
    if (!std::filesystem::is_regular_file(dir / std::string(name), error)) return false;
  }
  return true;
}

bool has_partial_download(const std::filesystem::path& runtime_dir) {
  std::error_code error;
  // A link or a folder at the partial file's name is nothing a download
  // could resume from.
  const auto partial = partial_download_path(runtime_dir);
  // symlink_status does not follow links, whereas file_size does, so the type is tested first.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(partial, error)) &&
      partial_download_size(runtime_dir) > 0) {
    return true;
  }
  return std::filesystem::exists(std::filesystem::symlink_status(extracting_dir(runtime_dir), error));
}

std::uint64_t partial_download_size(const std::filesystem::path& runtime_dir) {
  std::error_code error;
  const auto size = std::filesystem::file_size(partial_download_path(runtime_dir), error);
  // On failure file_size returns the largest possible value, so the error must be checked before
  // the size is used.
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace velutrin::voice_dictation
