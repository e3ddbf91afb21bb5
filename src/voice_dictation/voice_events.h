// The names of the events dictation sends to the pages.
#pragma once

#include <string_view>

#include "commands/page_events.h"

namespace velutrin::voice_dictation::events {

using commands::events::voice_capture_indicator_state;
using commands::events::voice_hotkey_blocked;
using commands::events::voice_recording_duration;
inline constexpr std::string_view voice_recording_state = "voice-recording-state";
inline constexpr std::string_view voice_recording_error = "voice-recording-error";
inline constexpr std::string_view voice_transcription_error = "voice-transcription-error";
inline constexpr std::string_view voice_transcription_empty = "voice-transcription-empty";

}  // namespace velutrin::voice_dictation::events
