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

#include "speech/speech_model.h"
#include "voice_dictation/dictation_ports.h"

namespace velutrin::voice_dictation {

class EngineTranscriber final : public Transcriber {
 public:
  using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;
  // How a load ended: nothing when the model loaded, else the error text.
  // Told while the load still counts as running, before the pages hear of
  // it, so a status read in between never shows neither a load nor its error.
  using LoadReport = std::function<void(std::optional<std::string> error)>;

  EngineTranscriber(std::filesystem::path model_dir, EventSink emit, LoadReport report = {});

  Result<std::optional<std::string>> transcribe(std::span<const float> samples, std::uint32_t sample_rate,
                                                std::uint16_t channels) override;
  [[nodiscard]] bool model_loaded() const override;
  [[nodiscard]] bool model_loading() const override { return loading_.load(); }

  // Loads the model now unless it is loaded; blocks while it loads. Tells
  // the pages how it went.
  Status load();

 private:
  Result<std::shared_ptr<const speech::SpeechModel>> model();

  std::filesystem::path model_dir_;
  EventSink emit_;
  LoadReport report_;
  // Held while loading, so a second caller waits for the first load.
  std::mutex load_mutex_;
  mutable std::mutex model_mutex_;
  std::shared_ptr<const speech::SpeechModel> model_;
  std::atomic<bool> loading_{false};
};

}  // namespace velutrin::voice_dictation
