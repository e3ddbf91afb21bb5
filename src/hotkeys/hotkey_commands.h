// The pages' hotkey commands: recording a shortcut, and naming one.
#pragma once

#include "commands/dispatcher.h"
#include "hotkeys/chord_trial.h"
#include "hotkeys/hotkey_recorder.h"

namespace velutrin::hotkeys {

// begin_hotkey_capture, begin_screenshot_hotkey_capture,
// begin_modifier_hotkey_capture, cancel_hotkey_capture,
// cancel_screenshot_hotkey_capture, get_hotkey_capture_preview,
// take_hotkey_capture_result, format_screenshot_hotkey, and, with a trial,
// check_recorded_hotkey: {"refused": null or the refusal's name} for a
// desktop shortcut's field (slot) and a chord just recorded.
[[nodiscard]] Status register_hotkey_commands(commands::Dispatcher& dispatcher, HotkeyRecorder& recorder,
                                              ChordTrial* trial = nullptr);

}  // namespace velutrin::hotkeys
