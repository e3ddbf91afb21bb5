// Turning captured audio into what the speech model reads, and its text
// into what is typed: the one place where device audio becomes 16 kHz mono
// and where a transcript is tidied.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::voice_dictation {

inline constexpr std::uint32_t kModelSampleRate = 16000;
// Zeros put before and after an utterance for the model.
inline constexpr std::size_t kUtterancePadding = 4000;

// The mean of each group of `channels` samples (a short last group is
// averaged over what it has); no channels counts as one.
[[nodiscard]] std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels);

// Linear interpolation to 16 kHz. A rate of 0 gives nothing.
[[nodiscard]] std::vector<float> resample_to_model_rate(std::span<const float> mono, std::uint32_t rate);

// Mixed, resampled and padded on both sides; nothing when no sample is
// left after resampling.
[[nodiscard]] std::vector<float> model_input(std::span<const float> interleaved, std::uint32_t rate,
                                             std::uint16_t channels);

// White space collapsed and trimmed; a word repeated a third time or more in
// a row (compared without surrounding punctuation, ignoring case) dropped.
[[nodiscard]] std::string tidy_transcript(std::string_view text);

}  // namespace velutrin::voice_dictation
