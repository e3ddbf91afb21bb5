// A simulated default output device for tests: a scripted format (or none),
// scripted failures, and a mute switch. Each open stream is pulled like a
// sound card would, one 10 ms period at a time on its own thread waiting
// through the Sleeper, so in virtual time the test decides how far playback
// has got; every sample written is recorded.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/audio_output.h"

namespace velutrin::platform::sim {

class SimAudioOutput final : public AudioOutput {
 public:
  struct Script {
    bool present{true};
    Result<AudioOutputConfig> config{AudioOutputConfig{2, 48000, SampleFormat::f32}};
    std::optional<std::string> open_error;
    std::optional<std::string> play_error;
    // Reported by the error callback of every stream once it plays.
    std::optional<std::string> stream_error;
    std::optional<std::string> mute_read_error;
    std::optional<std::string> mute_write_error;
  };
  // One stream as the device saw it: samples in the device's units
  // (floats as they are, 16-bit values as integers), interleaved.
  struct PlayedStream {
    AudioOutputConfig config;
    std::vector<double> samples;
    bool closed{false};
  };

  // A script that differs from the default in what `change` sets.
  template <typename Change>
  [[nodiscard]] static Script script(Change change) {
    Script result;
    change(result);
    return result;
  }

  SimAudioOutput(Sleeper& sleeper, Spawner& spawner) : sleeper_(sleeper), spawner_(spawner) {}
  SimAudioOutput(Sleeper& sleeper, Spawner& spawner, Script script)
      : sleeper_(sleeper), spawner_(spawner), script_(std::move(script)) {}
  void set_script(Script script);

  bool has_default_output_device() override;
  Result<AudioOutputConfig> default_output_config() override;
  Result<std::unique_ptr<AudioOutputStream>> build_output_stream(const AudioOutputConfig& config,
                                                                 AudioFillCallback on_fill,
                                                                 AudioErrorCallback on_error) override;
  Result<bool> default_output_muted() override;
  Status set_default_output_muted(bool muted) override;

  // The user's own mute switch, set outside the program.
  void set_muted_by_user(bool muted);
  [[nodiscard]] bool muted() const;
  // Every mute and unmute the program asked for, in order.
  [[nodiscard]] std::vector<bool> mute_requests() const;
  [[nodiscard]] std::vector<PlayedStream> streams() const;
  [[nodiscard]] int open_streams() const;

 private:
  class Stream;
  friend class Stream;

  Sleeper& sleeper_;
  Spawner& spawner_;
  mutable std::mutex mutex_;
  Script script_;
  bool muted_{false};
  std::vector<bool> mute_requests_;
  std::vector<PlayedStream> streams_;
  int open_{0};
};

}  // namespace velutrin::platform::sim
