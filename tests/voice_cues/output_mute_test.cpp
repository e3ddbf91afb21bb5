// Who may mute and unmute the output: only a recording that found it
// sounding mutes it, only that recording's end (or the program's) gives it
// back, and a late or failed step changes nothing the user set.
#include "voice_cues/output_mute.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/sim/sim_audio_output.h"
#include "platform/sim/virtual_time.h"

namespace velutrin::voice_cues {
namespace {

using platform::sim::SimAudioOutput;

class OutputMute : public ::testing::Test {
 protected:
  sim::VirtualTime time;
  SimAudioOutput output{time, time};
  std::optional<OutputMuteOwner> owner{std::in_place, output};
};

TEST_F(OutputMute, ARecordingMutesASoundingOutputAndItsEndGivesItBack) {
  owner->mute_for(1);
  EXPECT_TRUE(output.muted());
  EXPECT_TRUE(owner->release(1));
  EXPECT_FALSE(output.muted());
  EXPECT_EQ(output.mute_requests(), (std::vector<bool>{true, false}));
}

TEST_F(OutputMute, AMuteTheUserSetBeforeIsNeitherTakenNorLifted) {
  output.set_muted_by_user(true);
  owner->mute_for(1);
  owner->release(1);
  EXPECT_TRUE(output.muted());
  EXPECT_TRUE(output.mute_requests().empty());
}

TEST_F(OutputMute, ARecordingThatEndedBeforeItsMuteWasDueNeverMutes) {
  owner->release(1);
  owner->mute_for(1);
  EXPECT_FALSE(output.muted());
  EXPECT_TRUE(output.mute_requests().empty());
}

TEST_F(OutputMute, AnOlderRecordingsLateEndDoesNotUnmuteANewerOne) {
  owner->mute_for(1);
  // Recording 1's end was not seen; recording 2 carries the mute on.
  owner->mute_for(2);
  owner->release(1);
  EXPECT_TRUE(output.muted());
  owner->release(2);
  EXPECT_FALSE(output.muted());
  EXPECT_EQ(output.mute_requests(), (std::vector<bool>{true, false}));
}

TEST_F(OutputMute, AnEndToldTwiceCountsOnce) {
  owner->mute_for(3);
  EXPECT_TRUE(owner->release(3));
  output.set_muted_by_user(true);
  EXPECT_FALSE(owner->release(3));
  EXPECT_TRUE(output.muted()) << "the user's later mute was lifted by a repeated end";
}

TEST_F(OutputMute, AnUnreadableOrUnwritableSwitchIsLeftAsItWas) {
  SimAudioOutput::Script unreadable;
  unreadable.mute_read_error = "no mixer";
  output.set_script(unreadable);
  owner->mute_for(1);
  EXPECT_TRUE(output.mute_requests().empty()) << "muted without knowing what to restore";
  owner->release(1);
  EXPECT_TRUE(output.mute_requests().empty());

  SimAudioOutput::Script unwritable;
  unwritable.mute_write_error = "access denied";
  output.set_script(unwritable);
  owner->mute_for(2);
  owner->release(2);
  EXPECT_EQ(output.mute_requests(), (std::vector<bool>{true})) << "a mute that failed is not undone";
}

TEST_F(OutputMute, TheProgramEndingGivesTheOutputBack) {
  owner->mute_for(1);
  owner.reset();
  EXPECT_FALSE(output.muted());
}

}  // namespace
}  // namespace velutrin::voice_cues
