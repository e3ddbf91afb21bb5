// The two-note cues of a recording, synthesised on the spot at the output
// device's rate: rising when it begins, falling when it ends. Rendering is
// kept in 32-bit floats in a fixed order so every device rate gives the same
// samples on every build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/clock.h"

namespace velutrin::voice_cues {

struct Tone {
  float frequency;  // Hz
  float duration;   // seconds
};

inline constexpr std::array<Tone, 2> kStartCue{{{523.25F, 0.085F}, {783.99F, 0.1F}}};
inline constexpr std::array<Tone, 2> kStopCue{{{783.99F, 0.065F}, {440.0F, 0.11F}}};

// Silence after each tone, the last included, so a device never cuts a tone.
[[nodiscard]] std::size_t cue_gap_samples(std::uint32_t rate);
// The samples one tone takes at `rate` (at least one).
[[nodiscard]] std::size_t tone_samples(const Tone& tone, std::uint32_t rate);

// One mono list of samples: each tone with its fade in and out, then a gap.
[[nodiscard]] std::vector<float> render_cue(std::span<const Tone> tones, std::uint32_t rate);

// How long a rendered cue of `samples` at `rate` takes to play, with a
// margin for the device to start.
[[nodiscard]] Millis cue_play_time(std::size_t samples, std::uint32_t rate);

}  // namespace velutrin::voice_cues
