// A dictation with its real sounds on the simulated speaker, in virtual
// time: the cues play around the recording, the output is muted while the
// user speaks and comes back as the user had it, whichever way the
// recording ends.
#include <gtest/gtest.h>

#include <thread>

#include "common/log.h"
#include "dictation_fixture.h"
#include "platform/sim/sim_audio_output.h"
#include "voice_cues/recording_cues.h"

namespace velutrin::voice_dictation::testing {
namespace {

class DictationSounds : public DictationFixture {
 protected:
  DictationSounds() {
    EXPECT_TRUE(cues.start(time));
    sounds_override = &cues;
    install_model();
  }
  // The dictation reaches the cues until it has gone.
  ~DictationSounds() override { dictation.reset(); }

  [[nodiscard]] bool pasted(std::string_view text) {
    const auto lines = desktop.take();
    return std::find(lines.begin(), lines.end(), "paste " + std::string(text)) != lines.end();
  }

  platform::sim::SimAudioOutput output{time, time};
  voice_cues::RecordingCues cues{output, time, time};
};

TEST_F(DictationSounds, HoldSpeakReleaseTypesTheTextWithCuesAndTheOutputMutedMeanwhile) {
  make();
  transcriber.answers.push_back(std::optional<std::string>{"hello world"});
  press();
  speak(300, 9000);
  time.advance(Millis{700});
  EXPECT_TRUE(output.muted()) << "the speakers stay on while the user speaks";
  speak(300, 9000);
  release();
  time.advance(Millis{300});
  EXPECT_FALSE(output.muted());
  time.advance(Millis{1000});
  EXPECT_TRUE(pasted("hello world"));
  EXPECT_EQ(output.mute_requests(), (std::vector<bool>{true, false}));
  EXPECT_EQ(output.streams().size(), 2U) << "a start and a stop cue";
  EXPECT_EQ(output.open_streams(), 0);
}

TEST_F(DictationSounds, AQuickPressIsNeverMutedAndTheUsersOwnMuteStays) {
  make();
  press();
  time.advance(Millis{200});
  release();
  time.advance(Millis{1500});
  EXPECT_TRUE(output.mute_requests().empty()) << "a recording that ended before the delay muted the output";

  output.set_muted_by_user(true);
  press();
  time.advance(Millis{1000});
  release();
  time.advance(Millis{1500});
  EXPECT_TRUE(output.muted()) << "the user's mute was lifted by the recording's end";
  EXPECT_TRUE(output.mute_requests().empty());
}

TEST_F(DictationSounds, WithDictationSoundsOffNoCuePlaysButTheOutputIsStillMuted) {
  settings.record.general.voice_dictation_sounds_enabled = false;
  make();
  press();
  time.advance(Millis{700});
  EXPECT_TRUE(output.muted());
  release();
  time.advance(Millis{1500});
  EXPECT_FALSE(output.muted());
  EXPECT_TRUE(output.streams().empty());
}

TEST_F(DictationSounds, CancelGivesTheOutputBack) {
  make();
  press();
  time.advance(Millis{700});
  ASSERT_TRUE(output.muted());
  dictation->cancel_voice_recording();
  settle();
  EXPECT_FALSE(output.muted());
}

TEST_F(DictationSounds, AStopThatTimesOutStillGivesTheOutputBackAndTheLaterEndSoundsNoSecondCue) {
  const ScopedLogCapture log;
  make();
  press();
  time.advance(Millis{700});
  ASSERT_TRUE(output.muted());
  // A status request holds the runtime lock for longer than the stop waits.
  transcriber.stall_status = true;
  std::thread status([this] { (void)dictation->voice_status(); });
  while (!transcriber.in_status.load()) std::this_thread::yield();
  release();
  time.advance(Millis{300 + 400 * 25 + 100});
  EXPECT_TRUE(log.contains("voice stop timed out waiting for runtime lock; forcing reset"));
  EXPECT_FALSE(output.muted()) << "the output stayed muted after the stop gave up";
  transcriber.stall_status = false;
  status.join();
  time.advance(Millis{500});
  EXPECT_EQ(output.streams().size(), 2U);

  // The next press finishes the left-over recording first; its end was
  // already told, so it neither plays a cue nor touches the output again.
  press();
  time.advance(Millis{700});
  EXPECT_TRUE(output.muted());
  release();
  time.advance(Millis{1500});
  EXPECT_FALSE(output.muted());
  EXPECT_EQ(output.mute_requests(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(output.streams().size(), 4U) << "two recordings, two cues each";
}

}  // namespace
}  // namespace velutrin::voice_dictation::testing
