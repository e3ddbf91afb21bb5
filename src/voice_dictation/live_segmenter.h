// Cutting live audio into phrases by a simple energy test, so each phrase can
// be transcribed and typed while the user is still speaking. Lengths are in
// frames (one sample of every channel of one instant).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::voice_dictation {

// A frame is silent when every sample's magnitude is at most this (NaN too).
inline constexpr float kSilenceThreshold = 0.008F;

struct SegmenterLimits {
  std::size_t end_silence_frames;       // silence that closes a phrase (500 ms)
  std::size_t trailing_silence_frames;  // silence kept after it (250 ms)
  std::size_t preroll_frames;           // silence kept before it (160 ms)
  std::size_t min_speech_frames;        // speech a phrase needs (220 ms)

  [[nodiscard]] static SegmenterLimits at_rate(std::uint32_t rate);
};

class LiveSegmenter {
 public:
  LiveSegmenter(std::uint32_t rate, std::uint16_t channels);

  // Takes whole frames of `samples` (a shorter rest is ignored) and appends
  // every phrase closed by them to `out`.
  void push(std::span<const float> samples, std::vector<std::vector<float>>& out);
  // The open phrase at the end of a recording, however short; the segmenter
  // is idle afterwards.
  [[nodiscard]] std::optional<std::vector<float>> flush();

  [[nodiscard]] const SegmenterLimits& limits() const { return limits_; }
  [[nodiscard]] bool in_speech() const { return in_speech_; }

 private:
  [[nodiscard]] bool silent(const float* frame) const;
  void push_preroll(const float* frame);
  std::vector<float> take_segment();
  void close();

  SegmenterLimits limits_;
  std::size_t frame_len_;
  // The preroll ring: capacity preroll_frames frames, allocated once.
  std::vector<float> preroll_;
  std::size_t preroll_start_{0};   // oldest frame
  std::size_t preroll_frames_{0};  // frames held
  std::vector<float> segment_;
  std::size_t speech_frames_{0};
  std::size_t silence_run_{0};
  bool in_speech_{false};
};

// The converters of the microphone's integer formats.
[[nodiscard]] constexpr float sample_from_i16(std::int16_t x) { return static_cast<float>(x) / 32767.0F; }
[[nodiscard]] constexpr float sample_from_u16(std::uint16_t x) {
  return static_cast<float>(x) / 65535.0F * 2.0F - 1.0F;
}

// A live phrase as typed: trimmed, and after the first phrase of a recording
// led by one space unless it begins with closing punctuation.
[[nodiscard]] std::string join_live_segment_text(bool inserted_before, std::string_view text);

}  // namespace velutrin::voice_dictation
