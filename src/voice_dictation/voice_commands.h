// The pages' dictation commands: the voice status the indicator and the
// voice page poll, and the cancel of a recording.
#pragma once

#include "commands/dispatcher.h"
#include "voice_dictation/voice_dictation.h"

namespace velutrin::voice_dictation {

// get_voice_status, cancel_voice_recording.
[[nodiscard]] Status register_voice_commands(commands::Dispatcher& dispatcher, VoiceDictation& dictation);

}  // namespace velutrin::voice_dictation
