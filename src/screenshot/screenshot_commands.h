// The pages' screenshot and text-recognition commands. The frozen desktop
// and the pending images may show anything that was on the screen
// (password managers, private chats), so the commands that hand them out
// answer only the page they are meant for: the overlay's state and
// background only the overlay, the pending images only the editor.
#pragma once

#include <functional>

#include "commands/dispatcher.h"
#include "screenshot/editor_handoff.h"
#include "screenshot/pending_captures.h"
#include "screenshot/region_actions.h"
#include "screenshot/region_capture.h"
#include "screenshot/text_recognition.h"

namespace velutrin::screenshot {

struct ScreenshotCommandOwners {
  RegionCapture& capture;
  RegionActions& actions;
  EditorHandoff& editor;
  PendingCaptures& pending;
  TextRecognition& recognition;
  // A capture asked for by a page counts as the user's first window
  // request: the program no longer starts hidden.
  std::function<void()> clear_start_hidden = [] {};
};

inline constexpr std::string_view screenshot_worker_failure = "Screenshot worker failed: ";

// start_region_capture, get_region_capture_state, get_virtual_desktop_bounds,
// get_region_capture_background, capture_region_and_open_editor,
// capture_region_and_copy_to_clipboard, capture_region_and_save_to_disk,
// cancel_region_capture, copy_screenshot_to_clipboard, save_screenshot, the
// pending-image commands, get_screenshot_settings,
// check_screenshot_folder, get_default_screenshot_filename, get_windows_ocr_support and
// ocr_screenshot_png_base64.
[[nodiscard]] Status register_screenshot_commands(commands::Dispatcher& dispatcher, ScreenshotCommandOwners owners);

}  // namespace velutrin::screenshot
