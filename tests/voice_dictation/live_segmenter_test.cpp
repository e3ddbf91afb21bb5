// Live phrases: the energy test, the lengths kept around a phrase, the
// conversions of integer samples and how phrases are joined when typed.
#include "voice_dictation/live_segmenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velutrin::voice_dictation {
namespace {

TEST(LiveSegmenter, LimitsFollowTheRate) {
  struct Case {
    std::uint32_t rate;
    SegmenterLimits limits;
  };
  for (const Case& c : {Case{48000, {24000, 12000, 7680, 10560}}, Case{44100, {22050, 11025, 7056, 9702}},
                        Case{1, {1, 1, 1, 1}}}) {
    const auto limits = SegmenterLimits::at_rate(c.rate);
    EXPECT_EQ(limits.end_silence_frames, c.limits.end_silence_frames) << c.rate;
    EXPECT_EQ(limits.trailing_silence_frames, c.limits.trailing_silence_frames) << c.rate;
    EXPECT_EQ(limits.preroll_frames, c.limits.preroll_frames) << c.rate;
    EXPECT_EQ(limits.min_speech_frames, c.limits.min_speech_frames) << c.rate;
  }
}

TEST(LiveSegmenter, IntegerSamplesBecomeFloats) {
  EXPECT_EQ(sample_from_i16(32767), 1.0F);
  EXPECT_FLOAT_EQ(sample_from_i16(-32768), -32768.0F / 32767.0F);
  EXPECT_LT(sample_from_i16(-32768), -1.0F);
  EXPECT_EQ(sample_from_u16(0), -1.0F);
  EXPECT_EQ(sample_from_u16(65535), 1.0F);
}

std::vector<float> frames(std::size_t count, float value, std::uint16_t channels = 1) {
  return std::vector<float>(count * channels, value);
}

TEST(LiveSegmenter, SpeechThenHalfASecondOfSilenceGivesOnePhraseWithItsMargins) {
  LiveSegmenter segmenter(48000, 1);
  std::vector<std::vector<float>> out;
  segmenter.push(frames(9600, 0.0F), out);    // 200 ms of silence: more than the preroll
  segmenter.push(frames(28800, 0.5F), out);   // 600 ms of speech
  segmenter.push(frames(23999, 0.0F), out);   // one frame short of closing
  EXPECT_TRUE(out.empty());
  segmenter.push(frames(1, 0.0F), out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].size(), 7680U + 28800U + 12000U);
  EXPECT_EQ(out[0][7679], 0.0F);
  EXPECT_EQ(out[0][7680], 0.5F);
  EXPECT_EQ(out[0][7680 + 28799], 0.5F);
  EXPECT_FALSE(segmenter.in_speech());
}

TEST(LiveSegmenter, ABurstShorterThanTheMinimumIsDropped) {
  LiveSegmenter segmenter(48000, 1);
  std::vector<std::vector<float>> out;
  segmenter.push(frames(9600, 0.5F), out);  // 200 ms
  segmenter.push(frames(24000, 0.0F), out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(segmenter.in_speech());
}

TEST(LiveSegmenter, AStereoFrameIsSilentOnlyWhenBothChannelsAre) {
  LiveSegmenter segmenter(1000, 2);  // 500 frames close, 220 frames of speech needed
  std::vector<std::vector<float>> out;
  std::vector<float> one_loud_channel;
  for (int i = 0; i < 300; ++i) {
    one_loud_channel.push_back(0.0F);
    one_loud_channel.push_back(-0.2F);
  }
  segmenter.push(one_loud_channel, out);
  EXPECT_TRUE(segmenter.in_speech());
  std::vector<float> quiet(1000, 0.008F);  // at the threshold: silent
  quiet[1] = std::numeric_limits<float>::quiet_NaN();
  segmenter.push(quiet, out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].size(), (300U + 250U) * 2U);
}

TEST(LiveSegmenter, FlushReturnsAShortOpenPhraseAndTrimsExcessSilence) {
  LiveSegmenter segmenter(48000, 1);
  std::vector<std::vector<float>> out;
  segmenter.push(frames(4800, 0.5F), out);   // 100 ms: below the minimum
  segmenter.push(frames(14400, 0.0F), out);  // 300 ms of silence: 50 ms more than kept
  const auto flushed = segmenter.flush();
  ASSERT_TRUE(flushed.has_value());
  EXPECT_EQ(flushed->size(), 4800U + 12000U);
  EXPECT_FALSE(segmenter.flush().has_value());
  EXPECT_TRUE(out.empty());
}

TEST(LiveSegmenter, PhrasesAreJoinedAsTyped) {
  struct Case {
    bool inserted_before;
    std::string text;
    std::string typed;
  };
  for (const Case& c : {Case{false, "  hello ", "hello"}, Case{true, "world", " world"},
                        Case{true, ", then", ", then"}, Case{true, "? no", "? no"}, Case{true, "} x", "} x"},
                        Case{true, "  ", ""}, Case{false, "", ""}, Case{true, "(aside", " (aside"}}) {
    EXPECT_EQ(join_live_segment_text(c.inserted_before, c.text), c.typed) << c.text;
  }
}

}  // namespace
}  // namespace velutrin::voice_dictation
