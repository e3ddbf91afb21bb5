// The screenshot feature as the program builds it once: the region
// capture, its actions, the editor hand-off with its pending images and
// text recognition, over the ports the composition root passes in. The
// shell's ports and the page commands are served from here.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "clipboard_manager/clipboard_gate.h"
#include "commands/dispatcher.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "config/settings_reader.h"
#include "platform/clipboard.h"
#include "platform/environment.h"
#include "platform/host.h"
#include "platform/ocr.h"
#include "platform/own_windows.h"
#include "platform/screen_source.h"
#include "platform/window_placement.h"
#include "screenshot/editor_handoff.h"
#include "screenshot/pending_captures.h"
#include "screenshot/region_actions.h"
#include "screenshot/region_capture.h"
#include "screenshot/text_recognition.h"

namespace velutrin::screenshot {

struct ScreenshotFeatureDeps {
  platform::Host& host;
  platform::NativeWindows& native;
  platform::ScreenSource& screen;
  platform::OwnWindows& own;
  platform::OcrEngine& ocr;
  platform::Clipboard& clipboard;
  clipboard_manager::ClipboardGate& gate;
  // The clipboard history's add_image; called only when the history is on.
  std::function<void(const platform::RgbaImage&)> add_history_image;
  const config::SettingsReader& settings;
  const platform::Environment& environment;
  std::filesystem::path runtime_folder;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  std::function<void(std::string_view event)> track_event;
  // The shell's opener, for windows asked for during a capture.
  std::function<void(std::string_view label)> open_window_by_label;
  // The local time zone's offset at a moment (platform::local_utc_offset).
  std::function<std::chrono::seconds(WallTime)> utc_offset;
  // The editor has been hidden (its own close, Escape, a copy).
  std::function<void()> editor_hidden = [] {};
};

class ScreenshotFeature {
 public:
  explicit ScreenshotFeature(ScreenshotFeatureDeps deps);

  // The page commands; `clear_start_hidden` is the shell's start-hidden
  // flag, cleared by a capture a page asks for.
  [[nodiscard]] Status register_commands(commands::Dispatcher& dispatcher, std::function<void()> clear_start_hidden);

  PendingCaptures pending;
  RegionCapture capture;
  RegionActions actions;
  EditorHandoff editor;
  TextRecognition recognition;
};

}  // namespace velutrin::screenshot
