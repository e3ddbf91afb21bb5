#include "voice_cues/recording_cues.h"

#include "common/log.h"
#include "voice_cues/cue_player.h"

namespace velutrin::voice_cues {

RecordingCues::RecordingCues(platform::AudioOutput& output, const Clock& clock, Sleeper& sleeper)
    : output_(output),
      quit_(sleeper.make_wake_signal()),
      mute_(output),
      cues_(sleeper, "voice cues"),
      timers_(clock, sleeper) {}

RecordingCues::~RecordingCues() {
  // A cue still playing is cut short, so the worker can be joined at once.
  stopping_.store(true);
  quit_->notify();
  timers_.stop();
  cues_.stop();
  mute_.release_all();
}

Status RecordingCues::start(Spawner& spawner) {
  if (auto started = cues_.start(spawner); !started) return started;
  return timers_.start(spawner);
}

void RecordingCues::recording_began(std::uint64_t recording_id, bool cues_enabled) {
  if (cues_enabled) cues_.post([this] { play(kStartCue); });
  timers_.run_after(kMuteDelay, [this, recording_id] { mute_.mute_for(recording_id); });
}

void RecordingCues::recording_ended(std::uint64_t recording_id, bool cues_enabled) {
  // The output comes back before the stop cue, so the cue is heard; an end
  // told twice (a stop that timed out, then the real end) sounds once.
  const bool first = mute_.release(recording_id);
  if (cues_enabled && first) cues_.post([this] { play(kStopCue); });
}

void RecordingCues::play(std::span<const Tone> tones) {
  if (auto played = play_cue_tones(output_, [this](Millis duration) { wait(duration); }, tones); !played) {
    log_line("voice cue playback failed: " + played.error());
  }
}

void RecordingCues::wait(Millis duration) {
  if (!stopping_.load()) (void)quit_->wait_for(duration);
}

}  // namespace velutrin::voice_cues
