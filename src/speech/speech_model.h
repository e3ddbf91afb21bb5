// Loading a transducer speech model from its folder: three graphs, each run
// as an inference session, and the token list. Loading only reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "speech/engine_error.h"
#include "speech/onnx_session.h"

namespace velutrin::speech {

// Which variant of the encoder and decoder_joint graphs to load.
enum class SpeechModelPrecision : std::uint8_t {
  full = 0,  // "<name>.onnx"
  fp16 = 1,  // "<name>.fp16.onnx", else "<name>.onnx"
  int8 = 2,  // "<name>.int8.onnx", else "<name>.onnx" (what the program asks for)
  int4 = 3,  // "<name>.int4.onnx", else "<name>.onnx"
};

inline constexpr std::string_view kEncoderModelName = "encoder-model";
inline constexpr std::string_view kDecoderJointModelName = "decoder_joint-model";
inline constexpr std::string_view kPreprocessorFileName = "nemo128.onnx";
inline constexpr std::string_view kVocabularyFileName = "vocab.txt";

// A loaded model. Read-only once loaded: several transcriptions may read it.
struct SpeechModel {
  InferenceSession encoder;
  InferenceSession decoder_joint;
  InferenceSession preprocessor;
  std::vector<std::string> vocab;  // token texts by id
  std::size_t vocab_size = 0;      // entries of vocab
  std::int32_t blank_idx = 0;      // the id of "<blk>"
};

[[nodiscard]] std::filesystem::path resolve_model_file(const std::filesystem::path& model_dir, std::string_view name,
                                                       SpeechModelPrecision precision);

// A session with the engine's options; logs the declared inputs and outputs.
[[nodiscard]] Result<InferenceSession> create_onnx_session(const std::filesystem::path& file);

// Blocks while the runtime builds the three sessions. A failure leaves
// nothing behind.
[[nodiscard]] SpeechResult<SpeechModel> load_parakeet_model(const std::filesystem::path& model_dir,
                                                            SpeechModelPrecision precision);

}  // namespace velutrin::speech
