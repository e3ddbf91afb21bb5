/*
 * Loads a speech model from its directory into one SpeechModel: three inference sessions, the
 * vocabulary tokens and the index of the blank token. load_parakeet_model first settles the file
 * paths, then builds the sessions one after another and reads the vocabulary last; the first
 * failure ends the load and its error is returned. A missing precision variant is not a failure,
 * as resolve_model_file falls back to the plain file.
 */
#include "speech/speech_model.h"

#include <system_error>
#include <utility>

#include "speech/speech_log.h"
#include "speech/vocabulary.h"

namespace velutrin::speech {
namespace {

// An empty suffix stands for the plain file name.
std::string_view precision_suffix(SpeechModelPrecision precision) {
  switch (precision) {
    case SpeechModelPrecision::fp16: return "fp16";
    case SpeechModelPrecision::int8: return "int8";
    case SpeechModelPrecision::int4: return "int4";
    case SpeechModelPrecision::full: break;
  }
  return "";
}

void log_declared(std::string_view direction, const std::vector<ValueInfo>& values) {
  if (!log_enabled(LogLevel::info)) return;
  for (const ValueInfo& value : values) {
    log_at(LogLevel::info,
           "Model " + std::string(direction) + ": name=" + value.name + ", type=" + value.description());
  }
}

}  // namespace

// For the name "encoder" and int8 this tries encoder.int8.onnx, then settles for encoder.onnx. The
// plain path is returned unchecked; if that file is missing, creating the session fails.
std::filesystem::path resolve_model_file(const std::filesystem::path& model_dir, std::string_view name,
                                         SpeechModelPrecision precision) {
  const std::filesystem::path plain = model_dir / (std::string(name) + ".onnx");
  const std::string_view suffix = precision_suffix(precision);
  if (suffix.empty()) return plain;
  const std::filesystem::path candidate = model_dir / (std::string(name) + "." + std::string(suffix) + ".onnx");
  // With an error code, a path that cannot be examined counts as not found instead of throwing.
  std::error_code error;
  const auto status = std::filesystem::status(candidate, error);
  if (!error && std::filesystem::exists(status)) {
    if (log_enabled(LogLevel::info)) {
      log_at(LogLevel::info, "Loading " + std::string(name) + " model: " + path_text(candidate));
    }
    return candidate;
  }
  if (log_enabled(LogLevel::warning)) {
    log_at(LogLevel::warning, std::string(name) + " model not found at " + path_text(candidate) +
                                  ", falling back to " + std::string(name) + ".onnx");
  }
  return plain;
}

Result<InferenceSession> create_onnx_session(const std::filesystem::path& file) {
  auto session = InferenceSession::create(file);
  if (!session) return session;
  log_declared("input", session->inputs());
  log_declared("output", session->outputs());
  return session;
}

SpeechResult<SpeechModel> load_parakeet_model(const std::filesystem::path& model_dir, SpeechModelPrecision precision) {
  const std::filesystem::path encoder_file = resolve_model_file(model_dir, kEncoderModelName, precision);
  const std::filesystem::path decoder_joint_file = resolve_model_file(model_dir, kDecoderJointModelName, precision);
  // The preprocessor has no precision variants: the same file serves every precision.
  const std::filesystem::path preprocessor_file = model_dir / kPreprocessorFileName;

  // Each session built so far is released by its owner when a later step fails.
  auto encoder = create_onnx_session(encoder_file);
  if (!encoder) return inference_error(encoder.error());
  auto decoder_joint = create_onnx_session(decoder_joint_file);
  if (!decoder_joint) return inference_error(decoder_joint.error());
  auto preprocessor = create_onnx_session(preprocessor_file);
  if (!preprocessor) return inference_error(preprocessor.error());

  auto vocabulary = load_vocabulary(model_dir / kVocabularyFileName);
  if (!vocabulary) return std::unexpected(std::move(vocabulary.error()));
  // The blank index is optional and is dereferenced below, so it must be present from here on.
  if (!vocabulary->blank) return io_error("Missing <blk> token in vocabulary");

  // The size starts at 0 and is read from model.vocab afterwards, because the tokens have been
  // moved out of `vocabulary` by then.
  SpeechModel model{std::move(*encoder), std::move(*decoder_joint), std::move(*preprocessor),
                    std::move(vocabulary->tokens), 0, *vocabulary->blank};
  model.vocab_size = model.vocab.size();
  if (log_enabled(LogLevel::info)) {
    log_at(LogLevel::info, "Loaded vocabulary with " + std::to_string(model.vocab_size) +
                               " tokens, blank_idx=" + std::to_string(model.blank_idx));
  }
  return model;
}

}  // namespace velutrin::speech
