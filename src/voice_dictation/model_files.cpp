#include "voice_dictation/model_files.h"

#include <array>
#include <string_view>
#include <system_error>

namespace velutrin::voice_dictation {
namespace {

constexpr std::string_view kModelFolder = "velutrin-model-v3";
constexpr std::array<std::string_view, 4> kModelFiles{"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx",
                                                      "nemo128.onnx", "vocab.txt"};

std::filesystem::path models_dir(const std::filesystem::path& runtime_dir) { return runtime_dir / "models"; }

std::filesystem::path partial_file(const std::filesystem::path& runtime_dir) {
  return models_dir(runtime_dir) / (std::string(kModelFolder) + ".zip.partial");
}

}  // namespace

std::filesystem::path voice_model_dir(const std::filesystem::path& runtime_dir) {
  return models_dir(runtime_dir) / std::string(kModelFolder);
}

bool is_voice_model_installed(const std::filesystem::path& runtime_dir) {
  std::error_code error;
  const auto dir = voice_model_dir(runtime_dir);
  if (!std::filesystem::is_directory(dir, error)) return false;
  for (const auto name : kModelFiles) {
    if (!std::filesystem::is_regular_file(dir / std::string(name), error)) return false;
  }
  return true;
}

bool has_partial_download(const std::filesystem::path& runtime_dir) {
  std::error_code error;
  const auto extracting = models_dir(runtime_dir) / (std::string(kModelFolder) + ".extracting");
  return partial_download_size(runtime_dir) > 0 || std::filesystem::exists(extracting, error);
}

std::uint64_t partial_download_size(const std::filesystem::path& runtime_dir) {
  std::error_code error;
  const auto size = std::filesystem::file_size(partial_file(runtime_dir), error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace velutrin::voice_dictation
