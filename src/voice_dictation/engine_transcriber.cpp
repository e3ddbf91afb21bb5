#include "voice_dictation/engine_transcriber.h"

#include "common/json_write.h"
#include "speech/transcription.h"
#include "voice_dictation/speech_input.h"

namespace velutrin::voice_dictation {

EngineTranscriber::EngineTranscriber(std::filesystem::path model_dir, EventSink emit, LoadReport report)
    : model_dir_(std::move(model_dir)), emit_(std::move(emit)), report_(std::move(report)) {}

bool EngineTranscriber::model_loaded() const {
  const std::lock_guard lock(model_mutex_);
  return model_ != nullptr;
}

Result<std::shared_ptr<const speech::SpeechModel>> EngineTranscriber::model() {
  {
    const std::lock_guard lock(model_mutex_);
    if (model_) return model_;
  }
  if (auto loaded = load(); !loaded) return fail(loaded.error());
  const std::lock_guard lock(model_mutex_);
  return model_;
}

Status EngineTranscriber::load() {
  const std::lock_guard loading(load_mutex_);
  if (model_loaded()) return ok();
  loading_.store(true);
  auto loaded = speech::load_parakeet_model(model_dir_, speech::SpeechModelPrecision::int8);
  if (!loaded) {
    const std::string text = "Failed to load voice model: " + loaded.error().text();
    if (report_) report_(text);
    loading_.store(false);
    if (emit_) emit_("voice-model-load-failed", json_string_literal(text));
    return fail(text);
  }
  {
    const std::lock_guard lock(model_mutex_);
    model_ = std::make_shared<const speech::SpeechModel>(std::move(*loaded));
  }
  if (report_) report_(std::nullopt);
  loading_.store(false);
  if (emit_) emit_("voice-model-load-complete", "null");
  return ok();
}

Result<std::optional<std::string>> EngineTranscriber::transcribe(std::span<const float> samples,
                                                                 std::uint32_t sample_rate, std::uint16_t channels) {
  if (samples.empty()) return std::optional<std::string>{};
  const std::vector<float> input = model_input(samples, sample_rate, channels);
  // Too short to leave a sample at the model's rate: nothing was said.
  if (input.empty()) return std::optional<std::string>{};
  auto model = this->model();
  if (!model) return fail(model.error());
  const auto transcript = speech::transcribe_samples(**model, input, {speech::TranscriptTimestampLevel::segment});
  if (!transcript) return fail("Voice transcription failed: " + transcript.error().text());
  return std::optional<std::string>{tidy_transcript(transcript->text)};
}

}  // namespace velutrin::voice_dictation
