// Dictation's transcriptions on the device's speech engine. The loaded model
// is shared and read-only: a transcription holds a reference while it runs,
// so a load never happens twice at once and no transcription waits for
// another to hand the model back.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/abandoned_threads.h"
#include "common/spawner.h"
#include "speech/speech_model.h"
#include "voice_dictation/dictation_ports.h"

namespace velutrin::voice_dictation {

// Where the model's load runs: a thread of its own, since the runtime's load
// cannot be stopped halfway and a quit must not wait for it.
struct ModelLoadThreads {
  Spawner& spawner;
  // Takes a load that was given up while it still runs.
  AbandonedThreads& abandoned;
};

class EngineTranscriber final : public Transcriber {
 public:
  using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;
  // How a load ended: nothing when the model loaded, else the error text.
  // Told while the load still counts as running, before the pages hear of
  // it, so a status read in between never shows neither a load nor its error.
  using LoadReport = std::function<void(std::optional<std::string> error)>;
  // Builds the model from its folder; runs on the load's own thread.
  using ModelLoader = std::function<speech::SpeechResult<speech::SpeechModel>(const std::filesystem::path& model_dir)>;

  EngineTranscriber(std::filesystem::path model_dir, ModelLoadThreads threads, EventSink emit,
                    LoadReport report = {}, ModelLoader loader = load_model_for_dictation);
  // A load still running is handed to the abandoned threads.
  ~EngineTranscriber() override;
  EngineTranscriber(const EngineTranscriber&) = delete;
  EngineTranscriber& operator=(const EngineTranscriber&) = delete;

  Result<std::optional<std::string>> transcribe(std::span<const float> samples, std::uint32_t sample_rate,
                                                std::uint16_t channels) override;
  [[nodiscard]] bool model_loaded() const override;
  [[nodiscard]] bool model_loading() const override { return loading_.load(); }

  // Loads the model now unless it is loaded; blocks while it loads or until
  // the load is given up. Tells the pages how it went.
  Status load();
  // The quit's step: the load under way and every later one are given up.
  // Their callers return at once with an error; the load's thread ends on
  // its own and throws its model away.
  void abandon_load();

  // The program's model: the int8 variant of the three graphs.
  static speech::SpeechResult<speech::SpeechModel> load_model_for_dictation(const std::filesystem::path& model_dir);

 private:
  struct LoadAttempt;

  Result<std::shared_ptr<const speech::SpeechModel>> model();
  // The loader's answer, or nothing when the load was given up first.
  std::optional<speech::SpeechResult<speech::SpeechModel>> load_on_own_thread();

  std::filesystem::path model_dir_;
  ModelLoadThreads threads_;
  EventSink emit_;
  LoadReport report_;
  ModelLoader loader_;
  // Held while loading, so a second caller waits for the first load.
  std::mutex load_mutex_;
  mutable std::mutex model_mutex_;
  std::shared_ptr<const speech::SpeechModel> model_;
  std::atomic<bool> loading_{false};
  // The load under way, and whether loads are given up; the thread of the
  // last load and its finish. Guarded by attempt_mutex_.
  std::mutex attempt_mutex_;
  std::shared_ptr<LoadAttempt> attempt_;
  bool abandoned_{false};
  Thread load_thread_;
  std::shared_ptr<std::atomic<bool>> load_finished_;
};

}  // namespace velutrin::voice_dictation
