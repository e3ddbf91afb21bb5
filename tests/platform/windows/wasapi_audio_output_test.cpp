// The WASAPI speaker under whatever audio the session has: with a render
// device a cue plays in the device's own format and the mute switch reads
// and comes back as it was; without one the cue says there is no output.
#include <windows.h>
// windows.h first: the test asks whether it runs under Wine.
#include <gtest/gtest.h>

#include "common/sleeper.h"
#include "platform/audio_output.h"
#include "voice_cues/cue_player.h"

namespace velutrin::platform {
namespace {

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WasapiOutput, PlaysACueOnTheDefaultOutputOrSaysThereIsNone) {
  auto output = make_system_audio_output();
  SystemSleeper sleeper;
  const auto played = voice_cues::play_cue_tones(*output, sleeper, voice_cues::kStartCue);
  if (!output->has_default_output_device()) {
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), "No output device found");
    GTEST_SKIP() << "this session has no output device";
  }
  const auto config = output->default_output_config();
  ASSERT_TRUE(config) << config.error();
  EXPECT_GT(config->channels, 0);
  EXPECT_GT(config->sample_rate, 0U);
  if (!output_format_supported(config->format)) {
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), "Unsupported output sample format: " + std::string(sample_format_name(config->format)));
    return;
  }
  EXPECT_TRUE(played) << played.error();
}

TEST(WasapiOutput, TheMuteSwitchTurnsAndComesBackAsItWas) {
  auto output = make_system_audio_output();
  const auto before = output->default_output_muted();
  if (!before) {
    EXPECT_FALSE(before.error().empty());
    EXPECT_FALSE(output->set_default_output_muted(true)) << "a switch that cannot be read was reported as set";
    GTEST_SKIP() << "this session has no output endpoint volume: " << before.error();
  }
  ASSERT_TRUE(output->set_default_output_muted(!*before));
  const auto turned = output->default_output_muted();
  ASSERT_TRUE(output->set_default_output_muted(*before));
  ASSERT_TRUE(turned) << turned.error();
  EXPECT_EQ(output->default_output_muted().value_or(!*before), *before);
  if (running_under_wine() && *turned == *before) {
    GTEST_SKIP() << "Wine's endpoint volume accepts a mute but does not keep it";
  }
  EXPECT_EQ(*turned, !*before);
}

}  // namespace
}  // namespace velutrin::platform
