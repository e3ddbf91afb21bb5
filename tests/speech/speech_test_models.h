// The generated test models and audio that the tiny models understand.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <vector>

#include "speech/transcription.h"

namespace velutrin::speech::testing {

inline std::filesystem::path model_folder(const char* variant) {
  return std::filesystem::path(VELUTRIN_SPEECH_TEST_MODELS) / variant;
}

// Samples for transcribe_samples such that, after the leading silence, the
// 1280-sample frame f has the mean amplitudes[f] (0 elsewhere). The tiny
// model emits token k on a frame whose mean is k / 100.
inline std::vector<float> audio_with_frames(const std::map<std::size_t, float>& amplitudes, std::size_t samples) {
  std::vector<float> audio(samples, 0.0F);
  for (std::size_t i = 0; i < samples; ++i) {
    const auto found = amplitudes.find((kLeadingSilenceSamples + i) / 1280);
    if (found != amplitudes.end()) audio[i] = found->second;
  }
  return audio;
}

// "hello, world." on frames 4 to 7.
inline std::vector<float> hello_world_audio() {
  return audio_with_frames({{4, 0.01F}, {5, 0.03F}, {6, 0.02F}, {7, 0.04F}}, 8000);
}

// The start of frame f in seconds, in float32 as the engine computes it.
inline float frame_seconds(std::size_t frame) { return static_cast<float>(frame) * 0.08F; }

}  // namespace velutrin::speech::testing
