// The names of the events dictation sends to the pages.
#pragma once

#include <string_view>

#include "commands/page_events.h"

namespace velutrin::voice_dictation::events {

using commands::events::voice_capture_indicator_state;
using commands::events::voice_hotkey_blocked;
using commands::events::voice_recording_duration;
using commands::events::voice_recording_error;
using commands::events::voice_recording_state;
using commands::events::voice_transcription_empty;
using commands::events::voice_transcription_error;

}  // namespace velutrin::voice_dictation::events
