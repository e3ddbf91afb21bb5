/*
 * Synthesises tones as mono float samples and works out how long playing them takes. The renderer
 * reserves its buffer with the same length helpers that its loops use, so the two must stay in
 * step.
 */
#include "voice_cues/cue_tones.h"

#include <algorithm>
#include <cmath>

namespace velutrin::voice_cues {
namespace {

// 2π as a single-precision constant, and the tone's shape: the note with a
// little of its octave, at a level that stays well under full scale.
constexpr float kTwoPi = 6.2831855F;
constexpr float kOctaveShare = 0.18F;
// The wave peaks below 1.18, so samples stay within 0.26 of zero and later clamping never bends
// them.
constexpr float kLevel = 0.22F;
constexpr float kGapSeconds = 0.018F;
constexpr Millis kStartMargin{40};

}  // namespace

std::size_t cue_gap_samples(std::uint32_t rate) {
  const float gap = kGapSeconds * static_cast<float>(rate);
  return static_cast<std::size_t>(std::max(gap, 0.0F));
}

std::size_t tone_samples(const Tone& tone, std::uint32_t rate) {
  return static_cast<std::size_t>(std::max(tone.duration * static_cast<float>(rate), 1.0F));
}

std::vector<float> render_cue(std::span<const Tone> tones, std::uint32_t rate) {
  const float rate_f = static_cast<float>(rate);
  const std::size_t gap = cue_gap_samples(rate);
  std::size_t total = 0;
  for (const Tone& tone : tones) total += tone_samples(tone, rate) + gap;
  std::vector<float> out;
  out.reserve(total);
  for (const Tone& tone : tones) {
    const std::size_t count = tone_samples(tone, rate);
    // At 800 samples the fade-in covers the first 100 and the fade-out starts at 600, falling from
    // 1 to 1/200 before the silent gap. The minimum of 1 makes even a tiny tone start at zero.
    const std::size_t fade_in = std::max<std::size_t>(count / 8, 1);
    const std::size_t fade_out = std::max<std::size_t>(count / 4, 1);
    for (std::size_t i = 0; i < count; ++i) {
      const float t = static_cast<float>(i) / rate_f;
      float envelope = 1.0F;
      if (i < fade_in) {
        envelope = static_cast<float>(i) / static_cast<float>(fade_in);
      } else if (i + fade_out >= count) {
        envelope = static_cast<float>(count - i) / static_cast<float>(fade_out);
      }
      // Taken from the index rather than summed up, so rounding errors don't build up along the
      // tone.
      const float phase = kTwoPi * tone.frequency * t;
      const float wave = std::sin(phase) + kOctaveShare * std::sin(2.0F * phase);
      out.push_back(wave * envelope * kLevel);
    }
    out.insert(out.end(), gap, 0.0F);
  }
  return out;
}

Millis cue_play_time(std::size_t samples, std::uint32_t rate) {
  if (rate == 0) return kStartMargin;
  // Rounded up so the wait is not short: 1000 samples at 48000 Hz give 20.83, hence 21 ms plus the
  // margin, 61.
  const double millis = std::ceil(static_cast<double>(samples) / static_cast<double>(rate) * 1000.0);
  return Millis{static_cast<Millis::rep>(millis)} + kStartMargin;
}

}  // namespace velutrin::voice_cues
