// A cue played on the simulated output in virtual time: the device receives
// exactly the rendered cue on every channel, the stream closes once the cue
// has been played, and each failure reads as the user's log shows it.
#include "voice_cues/cue_player.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/sim/sim_audio_output.h"
#include "platform/sim/virtual_time.h"
#include "voice_cues/cue_playback.h"

namespace velutrin::voice_cues {
namespace {

using platform::AudioOutputConfig;
using platform::SampleFormat;
using platform::sim::SimAudioOutput;

class CuePlayer : public ::testing::Test {
 protected:
  // Plays on a thread of virtual time and lets `ms` pass.
  void play_for(Millis ms, std::span<const Tone> cue = kStartCue) {
    auto thread = time.spawn({"cue", 0, {}}, [this, cue] { result = play_cue_tones(output, time, cue); });
    ASSERT_TRUE(thread);
    player = std::move(*thread);
    time.advance(ms);
  }
  Status finish() {
    time.advance(Millis{2000});
    player.join();
    return result.value_or(fail("the player did not return"));
  }

  sim::VirtualTime time;
  SimAudioOutput output{time, time};
  Thread player;
  std::optional<Status> result;
};

TEST_F(CuePlayer, TheDeviceGetsTheRenderedCueOnBothChannelsAndClosesWhenItHasPlayed) {
  output.set_script(
      SimAudioOutput::script([](auto& s) { s.config = AudioOutputConfig{2, 48000, SampleFormat::i16}; }));
  play_for(Millis{260});
  ASSERT_EQ(output.open_streams(), 1) << "closed before the cue had played";
  time.advance(Millis{1});
  EXPECT_EQ(output.open_streams(), 0) << "261 ms is the cue's time with its margin";
  ASSERT_TRUE(finish());

  const auto rendered = render_cue(kStartCue, 48000);
  const auto streams = output.streams();
  ASSERT_EQ(streams.size(), 1U);
  const auto& played = streams[0].samples;
  ASSERT_GE(played.size(), 2 * rendered.size());
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    ASSERT_EQ(played[2 * i], to_i16_sample(rendered[i])) << i;
    ASSERT_EQ(played[2 * i + 1], played[2 * i]) << i;
  }
  for (std::size_t i = 2 * rendered.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0.0) << i;
}

TEST_F(CuePlayer, AFloatDeviceAtFortyFourKilohertzGetsTheCueAtItsOwnRate) {
  output.set_script(
      SimAudioOutput::script([](auto& s) { s.config = AudioOutputConfig{1, 44100, SampleFormat::f32}; }));
  play_for(Millis{0}, kStopCue);
  ASSERT_TRUE(finish());
  const auto rendered = render_cue(kStopCue, 44100);
  const auto played = output.streams().at(0).samples;
  ASSERT_GE(played.size(), rendered.size());
  for (std::size_t i = 0; i < rendered.size(); ++i) ASSERT_EQ(played[i], static_cast<double>(rendered[i])) << i;
}

struct PlayerFailure {
  const char* name;
  SimAudioOutput::Script script;
  const char* error;
};

class CuePlayerFailures : public CuePlayer, public ::testing::WithParamInterface<PlayerFailure> {};

TEST_P(CuePlayerFailures, SayWhatWentWrong) {
  output.set_script(GetParam().script);
  play_for(Millis{0});
  const Status status = finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), GetParam().error);
  EXPECT_EQ(output.open_streams(), 0) << "a failed cue left its stream open";
}

using Script = SimAudioOutput::Script;

INSTANTIATE_TEST_SUITE_P(
    Cases, CuePlayerFailures,
    ::testing::Values(
        PlayerFailure{"NoDevice", SimAudioOutput::script([](Script& s) { s.present = false; }),
                      "No output device found"},
        PlayerFailure{"NoConfig", SimAudioOutput::script([](Script& s) { s.config = fail("device busy"); }),
                      "Failed to query output config: device busy"},
        PlayerFailure{"TwentyFourBit",
                      SimAudioOutput::script([](Script& s) { s.config = AudioOutputConfig{2, 48000, SampleFormat::i24}; }),
                      "Unsupported output sample format: I24"},
        PlayerFailure{"DoublePrecision",
                      SimAudioOutput::script([](Script& s) { s.config = AudioOutputConfig{2, 48000, SampleFormat::f64}; }),
                      "Unsupported output sample format: F64"},
        PlayerFailure{"OpenRefused", SimAudioOutput::script([](Script& s) { s.open_error = "exclusive mode"; }),
                      "Failed to open output stream: exclusive mode"},
        PlayerFailure{"PlayRefused", SimAudioOutput::script([](Script& s) { s.play_error = "not started"; }),
                      "Failed to play output stream: not started"},
        PlayerFailure{"DeviceGone", SimAudioOutput::script([](Script& s) { s.stream_error = "device removed"; }),
                      "Output stream error: device removed"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velutrin::voice_cues
