// The sounds around a recording: the start cue when it begins, the output
// muted 650 ms later (after the cue has been heard, so the speakers do not
// feed the microphone), and at its end the output given back and the stop
// cue. Cues play one after the other on an owned worker; the mute waits on
// an owned timer; both are joined when this goes, and a mute of ours never
// outlives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/audio_output.h"
#include "voice_cues/cue_tones.h"
#include "voice_cues/output_mute.h"
#include "voice_dictation/delayed_actions.h"
#include "voice_dictation/dictation_ports.h"
#include "common/serial_worker.h"

namespace velutrin::voice_cues {

// Long enough for the start cue to be heard before the output goes quiet.
inline constexpr Millis kMuteDelay{650};

class RecordingCues final : public voice_dictation::RecordingSounds {
 public:
  RecordingCues(platform::AudioOutput& output, const Clock& clock, Sleeper& sleeper);
  ~RecordingCues() override;
  RecordingCues(const RecordingCues&) = delete;
  RecordingCues& operator=(const RecordingCues&) = delete;

  [[nodiscard]] Status start(Spawner& spawner);

  void recording_began(std::uint64_t recording_id, bool cues_enabled) override;
  void recording_ended(std::uint64_t recording_id, bool cues_enabled) override;

 private:
  void play(std::span<const Tone> tones);
  // A cue's wait, which shutdown ends at once.
  void wait(Millis duration);

  platform::AudioOutput& output_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<WakeSignal> quit_;
  OutputMuteOwner mute_;
  SerialWorker cues_;
  voice_dictation::DelayedActions timers_;
};

}  // namespace velutrin::voice_cues
