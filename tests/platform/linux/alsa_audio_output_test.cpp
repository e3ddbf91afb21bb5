// The ALSA speaker end to end without a sound card: the default device of a
// private ALSA configuration is the file plugin over the null device, so a
// cue played through the real output code lands in a file, sample by sample.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/sleeper.h"
#include "platform/audio_output.h"
#include "temp_folder/temp_folder.h"
#include "voice_cues/cue_playback.h"
#include "voice_cues/cue_player.h"

namespace velutrin::platform {
namespace {

class AlsaOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    played_ = folder_.path() / "played.raw";
    std::ofstream(folder_.path() / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n"
                                                << "  file \"" << played_.string() << "\"\n  format \"raw\"\n}\n";
    // ALSA reads ~/.asoundrc when it first loads its configuration.
    ::setenv("HOME", folder_.path().c_str(), 1);
  }

  [[nodiscard]] std::vector<std::int16_t> played_samples() const {
    std::ifstream file(played_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  test_support::TempFolder folder_;
  std::filesystem::path played_;
};

TEST_F(AlsaOutput, TheStartCueReachesTheDeviceAsSixteenBitMonoAtFortyEightKilohertz) {
  auto output = make_system_audio_output();
  ASSERT_TRUE(output->has_default_output_device());
  const auto config = output->default_output_config();
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->format, SampleFormat::i16);
  EXPECT_EQ(config->channels, 1);
  EXPECT_EQ(config->sample_rate, 48000U);

  SystemSleeper sleeper;
  const auto played = voice_cues::play_cue_tones(*output, sleeper, voice_cues::kStartCue);
  ASSERT_TRUE(played) << played.error();

  const auto rendered = voice_cues::render_cue(voice_cues::kStartCue, 48000);
  const auto samples = played_samples();
  ASSERT_GE(samples.size(), rendered.size()) << "the cue was cut short";
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    ASSERT_EQ(samples[i], voice_cues::to_i16_sample(rendered[i])) << "sample " << i;
  }
  // What follows the cue until the close is silence, and not much of it.
  for (std::size_t i = rendered.size(); i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
  EXPECT_LT(samples.size(), rendered.size() + 48000U) << "the writer ran ahead of the device";
}

TEST_F(AlsaOutput, AnOutputWithoutAMixerSaysSoInsteadOfPretendingToMute) {
  auto output = make_system_audio_output();
  const auto muted = output->default_output_muted();
  if (muted) GTEST_SKIP() << "this machine has a sound card with a mixer; its switch is left alone";
  EXPECT_FALSE(muted.error().empty());
  const auto set = output->set_default_output_muted(true);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), muted.error());
}

}  // namespace
}  // namespace velutrin::platform
