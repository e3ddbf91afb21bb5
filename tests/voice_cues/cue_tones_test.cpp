// The cue tones as rendered for a device: how many samples each note and
// gap takes at the usual rates, how long the player waits, and the shape
// of a note (fades, level, pitch).
#include "voice_cues/cue_tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace velutrin::voice_cues {
namespace {

struct CueLength {
  const char* name;
  std::uint32_t rate;
  std::span<const Tone> cue;
  std::size_t first;
  std::size_t second;
  std::size_t gap;
  Millis play_time;
};

class CueLengths : public ::testing::TestWithParam<CueLength> {};

TEST_P(CueLengths, NotesGapsAndWaitMatchTheRate) {
  const CueLength& c = GetParam();
  EXPECT_EQ(tone_samples(c.cue[0], c.rate), c.first);
  EXPECT_EQ(tone_samples(c.cue[1], c.rate), c.second);
  EXPECT_EQ(cue_gap_samples(c.rate), c.gap);
  const auto samples = render_cue(c.cue, c.rate);
  ASSERT_EQ(samples.size(), c.first + c.gap + c.second + c.gap);
  EXPECT_EQ(cue_play_time(samples.size(), c.rate), c.play_time);
  // The gaps are silent, after the last note too.
  for (std::size_t i = c.first; i < c.first + c.gap; ++i) ASSERT_EQ(samples[i], 0.0F) << i;
  for (std::size_t i = samples.size() - c.gap; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0F) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, CueLengths,
    ::testing::Values(CueLength{"start48k", 48000, kStartCue, 4080, 4800, 863, Millis{261}},
                      CueLength{"stop48k", 48000, kStopCue, 3120, 5280, 863, Millis{251}},
                      CueLength{"start44k", 44100, kStartCue, 3748, 4410, 793, Millis{261}},
                      CueLength{"stop44k", 44100, kStopCue, 2866, 4851, 793, Millis{251}},
                      // A device reporting a tiny rate still gets one sample a note.
                      CueLength{"start1Hz", 1, kStartCue, 1, 1, 0, Millis{2040}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CueTone, FadesInFromSilenceAndOutToItsLastStep) {
  const Tone tone{523.25F, 0.085F};
  const auto samples = render_cue(std::span<const Tone>(&tone, 1), 48000);
  ASSERT_EQ(samples.size(), 4080U + 863U);
  // Peak of the note with its octave: sin x (1 + 0.36 cos x) stays under 1.18.
  const float peak = 0.22F * 1.18F;
  EXPECT_EQ(samples[0], 0.0F);
  // fade in over 510 samples, fade out over 1,020: the envelope bounds each.
  for (std::size_t i = 0; i < 510; ++i) ASSERT_LE(std::abs(samples[i]), peak * static_cast<float>(i) / 510.0F + 1e-6F);
  for (std::size_t i = 4080 - 1020; i < 4080; ++i) {
    ASSERT_LE(std::abs(samples[i]), peak * static_cast<float>(4080 - i) / 1020.0F + 1e-6F) << i;
  }
  // The last sample is the note at 1/1,020 of its level.
  const double t = static_cast<double>(4079.0F / 48000.0F);
  const double x = 2.0 * std::numbers::pi * 523.25 * t;
  const double expected = (std::sin(x) + 0.18 * std::sin(2 * x)) * 0.22 / 1020.0;
  EXPECT_NEAR(samples[4079], expected, 1e-6);
  // Full level in the middle.
  float loudest = 0.0F;
  for (std::size_t i = 510; i < 4080 - 1020; ++i) loudest = std::max(loudest, std::abs(samples[i]));
  EXPECT_GT(loudest, 0.22F);
  EXPECT_LE(loudest, peak);
}

// The octave never adds zero crossings (sin x (1 + 0.36 cos x)), so they
// count the note's own periods: the pitch is right at any rate.
TEST(CueTone, EachNoteSoundsAtItsPitch) {
  for (const std::uint32_t rate : {44100U, 48000U}) {
    for (const Tone& tone : kStartCue) {
      const auto samples = render_cue(std::span<const Tone>(&tone, 1), rate);
      const std::size_t count = tone_samples(tone, rate);
      int crossings = 0;
      for (std::size_t i = 2; i < count; ++i) {
        if ((samples[i - 1] < 0.0F) != (samples[i] < 0.0F)) ++crossings;
      }
      const double expected = 2.0 * static_cast<double>(tone.frequency) * static_cast<double>(tone.duration);
      EXPECT_NEAR(crossings, expected, 2.0) << tone.frequency << " Hz at " << rate;
    }
  }
}

}  // namespace
}  // namespace velutrin::voice_cues
