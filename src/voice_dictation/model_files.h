// Where the speech model lives in the runtime folder, and what counts as
// installed or as a download in progress.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace velutrin::voice_dictation {

// The model's files, in the order they are checked.
inline constexpr std::array<std::string_view, 4> kVoiceModelFiles{"encoder-model.int8.onnx",
                                                                  "decoder_joint-model.int8.onnx", "nemo128.onnx",
                                                                  "vocab.txt"};

// models/velutrin-model-v3
[[nodiscard]] std::filesystem::path voice_model_dir(const std::filesystem::path& runtime_dir);
// A folder holding the model's four files, each a regular file.
[[nodiscard]] bool is_voice_model_installed(const std::filesystem::path& runtime_dir);
// A non-empty partial archive, or an unpack folder left behind.
[[nodiscard]] bool has_partial_download(const std::filesystem::path& runtime_dir);
// models/velutrin-model-v3.zip.partial: the archive as far as it came.
[[nodiscard]] std::filesystem::path partial_download_path(const std::filesystem::path& runtime_dir);
// models/velutrin-model-v3.extracting: where the archive is unpacked.
[[nodiscard]] std::filesystem::path extracting_dir(const std::filesystem::path& runtime_dir);
// The partial archive's length; 0 when there is none.
[[nodiscard]] std::uint64_t partial_download_size(const std::filesystem::path& runtime_dir);

}  // namespace velutrin::voice_dictation
