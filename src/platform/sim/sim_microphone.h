// A scripted microphone for tests: a format (or a failure) to report, and
// buffers the test hands to the open stream from its own thread, so every
// capture runs deterministically. A device can disappear mid-recording.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_capture.h"

namespace velutrin::platform::sim {

class SimMicrophone final : public AudioCapture {
 public:
  struct Script {
    bool present{true};
    Result<AudioInputConfig> config{AudioInputConfig{1, 48000, SampleFormat::i16}};
    std::optional<std::string> open_error;
    std::optional<std::string> play_error;
  };

  SimMicrophone() = default;
  explicit SimMicrophone(Script script) : script_(std::move(script)) {}
  void set_script(Script script);

  bool has_default_input_device() override;
  Result<AudioInputConfig> default_input_config() override;
  Result<std::unique_ptr<AudioInputStream>> build_input_stream(const AudioInputConfig& config,
                                                               AudioDataCallback on_data,
                                                               AudioErrorCallback on_error) override;

  // Hands one buffer to the open, playing stream; false when none listens.
  bool deliver(const AudioBuffer& buffer);
  bool deliver_i16(std::span<const std::int16_t> samples) { return deliver(AudioBuffer(samples)); }
  // The device fails: the open stream's error callback runs once and the
  // device is gone until the script is set again.
  void disappear(std::string_view error_text);

  [[nodiscard]] int streams_opened() const;
  [[nodiscard]] bool stream_open() const;
  [[nodiscard]] bool stream_playing() const;

 private:
  class Stream;
  friend class Stream;

  mutable std::mutex mutex_;
  Script script_;
  Stream* open_{nullptr};
  int opened_{0};
};

}  // namespace velutrin::platform::sim
