// The sounds around a recording on virtual time: the start cue at once, the
// output muted 650 ms in, and at the end the output given back before the
// stop cue plays; with cues off only the mute remains.
#include "voice_cues/recording_cues.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/log.h"
#include "platform/sim/sim_audio_output.h"
#include "platform/sim/virtual_time.h"

namespace velutrin::voice_cues {
namespace {

using platform::AudioOutputConfig;
using platform::SampleFormat;
using platform::sim::SimAudioOutput;

class RecordingSounds : public ::testing::Test {
 protected:
  RecordingSounds() { EXPECT_TRUE(cues->start(time)); }

  // The number of cues played so far, and whether each equals `cue`.
  [[nodiscard]] bool played(std::size_t index, std::span<const Tone> cue) const {
    const auto streams = output.streams();
    if (index >= streams.size()) return false;
    const auto rendered = render_cue(cue, 48000);
    const auto& samples = streams[index].samples;
    if (samples.size() < rendered.size()) return false;
    for (std::size_t i = 0; i < rendered.size(); ++i) {
      if (samples[i] != static_cast<double>(rendered[i])) return false;
    }
    return true;
  }

  sim::VirtualTime time;
  SimAudioOutput output{
      time, time, SimAudioOutput::script([](auto& s) { s.config = AudioOutputConfig{1, 48000, SampleFormat::f32}; })};
  std::optional<RecordingCues> cues{std::in_place, output, time, time};
};

TEST_F(RecordingSounds, StartCueThenMuteAfterSixHundredFiftyMillisecondsThenUnmuteAndStopCue) {
  cues->recording_began(1, true);
  time.advance(Millis{649});
  ASSERT_EQ(output.streams().size(), 1U);
  EXPECT_TRUE(played(0, kStartCue));
  EXPECT_FALSE(output.muted()) << "muted before the start cue had surely been heard";
  time.advance(Millis{1});
  EXPECT_TRUE(output.muted());

  cues->recording_ended(1, true);
  EXPECT_FALSE(output.muted()) << "the stop cue would play into a muted output";
  time.advance(Millis{400});
  ASSERT_EQ(output.streams().size(), 2U);
  EXPECT_TRUE(played(1, kStopCue));
  EXPECT_EQ(output.mute_requests(), (std::vector<bool>{true, false}));
  EXPECT_EQ(output.open_streams(), 0);
}

TEST_F(RecordingSounds, WithCuesOffNothingPlaysButTheOutputIsStillMuted) {
  cues->recording_began(1, false);
  time.advance(Millis{700});
  EXPECT_TRUE(output.muted());
  cues->recording_ended(1, false);
  time.advance(Millis{400});
  EXPECT_FALSE(output.muted());
  EXPECT_TRUE(output.streams().empty());
}

TEST_F(RecordingSounds, ARecordingShorterThanTheDelayIsNeverMuted) {
  cues->recording_began(1, true);
  time.advance(Millis{400});
  cues->recording_ended(1, true);
  time.advance(Millis{1000});
  EXPECT_TRUE(output.mute_requests().empty());
  EXPECT_EQ(output.streams().size(), 2U);
}

TEST_F(RecordingSounds, AnEndToldTwicePlaysOneStopCue) {
  cues->recording_began(1, true);
  time.advance(Millis{700});
  cues->recording_ended(1, true);
  cues->recording_ended(1, true);
  time.advance(Millis{1000});
  EXPECT_EQ(output.streams().size(), 2U);
  EXPECT_EQ(output.mute_requests(), (std::vector<bool>{true, false}));
}

TEST_F(RecordingSounds, QuittingDuringARecordingGivesTheOutputBack) {
  cues->recording_began(1, true);
  time.advance(Millis{700});
  ASSERT_TRUE(output.muted());
  cues.reset();
  EXPECT_FALSE(output.muted());
}

TEST_F(RecordingSounds, AMissingSpeakerIsLoggedAndTheMuteIsUnaffected) {
  const ScopedLogCapture log;
  output.set_script(SimAudioOutput::script([](auto& s) { s.present = false; }));
  cues->recording_began(1, true);
  time.advance(Millis{700});
  EXPECT_TRUE(log.contains("[velutrin] voice cue playback failed: No output device found"));
  EXPECT_TRUE(output.muted());
}

}  // namespace
}  // namespace velutrin::voice_cues
