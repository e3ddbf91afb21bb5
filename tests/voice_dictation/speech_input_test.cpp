// Device audio to the model's 16 kHz mono, and the tidying of transcripts.
#include "voice_dictation/speech_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velutrin::voice_dictation {
namespace {

TEST(SpeechInput, ChannelsAreAveragedAndAShortLastGroupOverWhatItHas) {
  const std::vector<float> stereo{1.0F, 0.0F, 0.5F, 0.5F, -1.0F};
  EXPECT_EQ(mix_to_mono(stereo, 2), (std::vector<float>{0.5F, 0.5F, -1.0F}));
  EXPECT_EQ(mix_to_mono(stereo, 0), stereo) << "no channels counts as one";
}

TEST(SpeechInput, ResamplingKeepsTheDurationAndInterpolatesLinearly) {
  EXPECT_EQ(resample_to_model_rate(std::vector<float>(48000, 0.25F), 48000).size(), 16000U);
  EXPECT_EQ(model_input(std::vector<float>(48000, 0.25F), 48000, 1).size(), 24000U);
  std::vector<float> ramp(441);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  const auto out = resample_to_model_rate(ramp, 44100);
  ASSERT_EQ(out.size(), 160U);
  EXPECT_FLOAT_EQ(out[1], 3.0F * 0.75625F + (1.0F - 0.75625F) * 2.0F);
  EXPECT_TRUE(resample_to_model_rate(ramp, 0).empty()) << "a rate of 0 must not divide by zero";
  EXPECT_EQ(resample_to_model_rate(std::vector<float>{0.5F, 0.25F}, 16000), (std::vector<float>{0.5F, 0.25F}));
}

TEST(SpeechInput, APaddedInputSurroundsTheSpeechWithSilence) {
  const auto input = model_input(std::vector<float>(3, 0.5F), 16000, 1);
  ASSERT_EQ(input.size(), 8003U);
  EXPECT_EQ(input[3999], 0.0F);
  EXPECT_EQ(input[4000], 0.5F);
  EXPECT_EQ(input[4003], 0.0F);
}

TEST(SpeechInput, TranscriptsLoseRunsOfRepeatedWordsAndExtraSpace) {
  struct Case {
    std::string heard;
    std::string typed;
  };
  for (const Case& c : {Case{"Hello hello HELLO, hello world", "Hello hello world"}, Case{"no no no", "no no"},
                        Case{"yes - yes yes yes", "yes - yes"},
                        Case{"Привет привет ПРИВЕТ мир", "Привет привет мир"},
                        Case{"don't Don\u2019t DON'T stop", "don't Don\u2019t DON'T stop"},
                        Case{"don't Don't DON'T stop", "don't Don't stop"}, Case{"  a \t b\n ", "a b"},
                        Case{"   ", ""}, Case{"one two one two", "one two one two"}}) {
    EXPECT_EQ(tidy_transcript(c.heard), c.typed) << c.heard;
  }
}

}  // namespace
}  // namespace velutrin::voice_dictation
