// Where the speech model lives in the runtime folder, and what counts as
// installed or as a download in progress.
#pragma once

#include <cstdint>
#include <filesystem>

namespace velutrin::voice_dictation {

// models/velutrin-model-v3
[[nodiscard]] std::filesystem::path voice_model_dir(const std::filesystem::path& runtime_dir);
// A folder holding the model's four files, each a regular file.
[[nodiscard]] bool is_voice_model_installed(const std::filesystem::path& runtime_dir);
// A non-empty partial archive, or an unpack folder left behind.
[[nodiscard]] bool has_partial_download(const std::filesystem::path& runtime_dir);
// The partial archive's length; 0 when there is none.
[[nodiscard]] std::uint64_t partial_download_size(const std::filesystem::path& runtime_dir);

}  // namespace velutrin::voice_dictation
