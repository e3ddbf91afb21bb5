#include "voice_dictation/engine_transcriber.h"

#include <condition_variable>

#include "common/json_write.h"
#include "speech/transcription.h"
#include "voice_dictation/speech_input.h"

namespace velutrin::voice_dictation {
namespace {

constexpr std::string_view kLoadGivenUp = "Failed to load voice model: Velutrin is quitting";

}  // namespace

// What a load's thread shares with its waiter. The thread holds its own
// reference and copies of what it reads, so a waiter that gave up leaves it
// nothing of the program to reach.
struct EngineTranscriber::LoadAttempt {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<speech::SpeechResult<speech::SpeechModel>> result;
  bool abandoned{false};
};

EngineTranscriber::EngineTranscriber(std::filesystem::path model_dir, ModelLoadThreads threads, EventSink emit,
                                     LoadReport report, ModelLoader loader)
    : model_dir_(std::move(model_dir)),
      threads_(threads),
      emit_(std::move(emit)),
      report_(std::move(report)),
      loader_(std::move(loader)) {}

EngineTranscriber::~EngineTranscriber() {
  if (load_thread_.joinable()) threads_.abandoned.keep(std::move(load_thread_), load_finished_);
}

speech::SpeechResult<speech::SpeechModel> EngineTranscriber::load_model_for_dictation(
    const std::filesystem::path& model_dir) {
  return speech::load_parakeet_model(model_dir, speech::SpeechModelPrecision::int8);
}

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

void EngineTranscriber::abandon_load() {
  std::shared_ptr<LoadAttempt> attempt;
  {
    const std::lock_guard lock(attempt_mutex_);
    abandoned_ = true;
    attempt = attempt_;
  }
  if (!attempt) return;
  const std::lock_guard lock(attempt->mutex);
  attempt->abandoned = true;
  attempt->changed.notify_all();
}

std::optional<speech::SpeechResult<speech::SpeechModel>> EngineTranscriber::load_on_own_thread() {
  auto attempt = std::make_shared<LoadAttempt>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    const std::lock_guard lock(attempt_mutex_);
    if (abandoned_) return std::nullopt;
    attempt_ = attempt;
  }
  auto thread = threads_.spawner.spawn(
      {"velutrin-voice-model-load", 0}, [attempt, finished, model_dir = model_dir_, loader = loader_] {
        {
          auto loaded = loader(model_dir);
          const std::lock_guard lock(attempt->mutex);
          if (!attempt->abandoned) attempt->result.emplace(std::move(loaded));
          attempt->changed.notify_all();
          // A model nobody waits for any more is released here, while the
          // thread still counts as running.
        }
        finished->store(true);
      });
  if (!thread) {
    // Without a thread of its own the load runs here, and a quit waits for it.
    const std::lock_guard lock(attempt_mutex_);
    attempt_.reset();
    return loader_(model_dir_);
  }
  {
    const std::lock_guard lock(attempt_mutex_);
    // The thread before it has answered already: joining it takes no time.
    load_thread_ = std::move(*thread);
    load_finished_ = finished;
  }
  std::unique_lock lock(attempt->mutex);
  attempt->changed.wait(lock, [&attempt] { return attempt->result.has_value() || attempt->abandoned; });
  if (!attempt->result) return std::nullopt;
  auto result = std::move(attempt->result);
  attempt->result.reset();
  return result;
}

Status EngineTranscriber::load() {
  const std::lock_guard loading(load_mutex_);
  if (model_loaded()) return ok();
  loading_.store(true);
  auto loaded = load_on_own_thread();
  if (!loaded) {
    // The program is quitting: nobody is left to tell.
    loading_.store(false);
    return fail(std::string(kLoadGivenUp));
  }
  if (!*loaded) {
    const std::string text = "Failed to load voice model: " + loaded->error().text();
    if (report_) report_(text);
    loading_.store(false);
    if (emit_) emit_("voice-model-load-failed", json_string_literal(text));
    return fail(text);
  }
  {
    const std::lock_guard lock(model_mutex_);
    model_ = std::make_shared<const speech::SpeechModel>(std::move(**loaded));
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
