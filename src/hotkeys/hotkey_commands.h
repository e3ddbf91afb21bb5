// The pages' hotkey commands: recording a shortcut, and naming one.
#pragma once

#include "commands/dispatcher.h"
#include "hotkeys/hotkey_recorder.h"

namespace velutrin::hotkeys {

// begin_hotkey_capture, begin_screenshot_hotkey_capture,
// begin_modifier_hotkey_capture, cancel_hotkey_capture,
// cancel_screenshot_hotkey_capture, get_hotkey_capture_preview,
// take_hotkey_capture_result, format_screenshot_hotkey.
[[nodiscard]] Status register_hotkey_commands(commands::Dispatcher& dispatcher, HotkeyRecorder& recorder);

}  // namespace velutrin::hotkeys
