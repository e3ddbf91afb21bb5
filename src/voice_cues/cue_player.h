// Plays a cue on the default output device and returns once it has been
// heard. Runs on the cue worker, never on the controller's thread; every
// failure is a text for the log line, since dictation goes on without sound.
#pragma once

#include <functional>
#include <span>

#include "common/result.h"
#include "common/sleeper.h"
#include "platform/audio_output.h"
#include "voice_cues/cue_tones.h"

namespace velutrin::voice_cues {

// `wait` lets the cue play for the time given; an owner that is shutting
// down may return early, and the cue is then cut short.
using CueWait = std::function<void(Millis)>;
[[nodiscard]] Status play_cue_tones(platform::AudioOutput& output, const CueWait& wait, std::span<const Tone> tones);
[[nodiscard]] Status play_cue_tones(platform::AudioOutput& output, Sleeper& sleeper, std::span<const Tone> tones);

}  // namespace velutrin::voice_cues
