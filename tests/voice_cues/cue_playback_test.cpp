// The output callback's side of a cue: every channel of a frame gets the
// same value in the device's format, the cue goes on where the last buffer
// ended, and silence follows it.
#include "voice_cues/cue_playback.h"

#include <gtest/gtest.h>

#include <vector>

namespace velutrin::voice_cues {
namespace {

const std::vector<float> kCue{0.5F, -1.5F, 0.25F};

TEST(CuePlayback, StereoSixteenBitGetsEachValueOnBothChannelsThenSilence) {
  CuePlayback playback(kCue, 2);
  std::vector<std::int16_t> first(4, 99);
  playback.fill(std::span<std::int16_t>(first));
  EXPECT_EQ(first, (std::vector<std::int16_t>{16383, 16383, -32767, -32767}));
  EXPECT_FALSE(playback.finished());
  std::vector<std::int16_t> second(4, 99);
  playback.fill(std::span<std::int16_t>(second));
  EXPECT_EQ(second, (std::vector<std::int16_t>{8191, 8191, 0, 0}));
  EXPECT_TRUE(playback.finished());
}

TEST(CuePlayback, UnsignedAndFloatDevicesGetTheirOwnScale) {
  CuePlayback unsigned_playback(kCue, 1);
  std::vector<std::uint16_t> u16(5, 1);
  unsigned_playback.fill(std::span<std::uint16_t>(u16));
  // Silence of an unsigned device is its middle value.
  EXPECT_EQ(u16, (std::vector<std::uint16_t>{49151, 0, 40959, 32767, 32767}));

  CuePlayback float_playback(kCue, 3);
  std::vector<float> f32(9, 7.0F);
  float_playback.fill(std::span<float>(f32));
  // Floats are passed as rendered, out-of-range values included.
  EXPECT_EQ(f32, (std::vector<float>{0.5F, 0.5F, 0.5F, -1.5F, -1.5F, -1.5F, 0.25F, 0.25F, 0.25F}));
}

TEST(CuePlayback, AShortLastFrameIsFilledAndCountsAsAFrame) {
  CuePlayback playback(kCue, 2);
  std::vector<std::int16_t> odd(3, 99);
  playback.fill(std::span<std::int16_t>(odd));
  EXPECT_EQ(odd, (std::vector<std::int16_t>{16383, 16383, -32767}));
  std::vector<std::int16_t> next(2, 99);
  playback.fill(std::span<std::int16_t>(next));
  EXPECT_EQ(next, (std::vector<std::int16_t>{8191, 8191}));
}

TEST(CuePlayback, AStreamErrorIsKeptWithItsPrefixTheLastOneWinning) {
  CuePlayback playback(kCue, 1);
  EXPECT_FALSE(playback.error());
  playback.note_error("first");
  playback.note_error("device unplugged");
  EXPECT_TRUE(playback.failed());
  EXPECT_EQ(playback.error(), "Output stream error: device unplugged");
}

}  // namespace
}  // namespace velutrin::voice_cues
