// One cue as the output callback plays it: the rendered samples, how far the
// device has taken them and the stream's error. The callback runs on the
// audio thread and never waits: the position is an atomic only it advances,
// and the error slot is only tried.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_output.h"

namespace velutrin::voice_cues {

class CuePlayback {
 public:
  CuePlayback(std::vector<float> samples, std::uint16_t channels);

  // Fills one device buffer: each frame gets the next cue sample on every
  // channel, converted to the device's format; silence after the end.
  void fill(const platform::AudioOutputBuffer& buffer);
  // The stream failed; the last failure is the one reported.
  void note_error(std::string_view text);

  [[nodiscard]] bool finished() const { return position_.load() >= samples_.size(); }
  [[nodiscard]] bool failed() const { return failed_.load(); }
  [[nodiscard]] std::size_t size() const { return samples_.size(); }
  // Read after the stream is closed, when no callback runs any more.
  [[nodiscard]] std::optional<std::string> error() const;

 private:
  const std::vector<float> samples_;
  const std::uint16_t channels_;
  std::atomic<std::size_t> position_{0};
  std::atomic<bool> failed_{false};
  mutable std::mutex error_mutex_;
  std::optional<std::string> error_;
};

// The device format conversions of one value in [-1, 1] (clamped).
[[nodiscard]] std::int16_t to_i16_sample(float value);
[[nodiscard]] std::uint16_t to_u16_sample(float value);

}  // namespace velutrin::voice_cues
