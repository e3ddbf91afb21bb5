// What the windows of the shell need from other parts of the program: the
// interface language of the settings, and the region capture, which defers
// window openings while it runs. Parts not built give the defaults.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velutrin::shell {

struct ShellPorts {
  // The settings' `ui_language`, read afresh on every call.
  std::function<std::string()> ui_language = [] { return std::string("en"); };
  // While a region capture runs: records the label to open when it ends and
  // answers true.
  std::function<bool(std::string_view label)> note_window_opened_during_capture = [](std::string_view) {
    return false;
  };
  // After a capture: shows a window it deferred without activating it and
  // answers true.
  std::function<bool(std::string_view label)> reshow_window_deferred_by_capture = [](std::string_view) {
    return false;
  };
  std::function<void()> start_region_capture = [] {};
  // What hiding the settings window cancels: a voice recording and a
  // shortcut recording; hiding the screenshot editor ends its session.
  std::function<void()> cancel_voice_recording = [] {};
  std::function<void()> cancel_hotkey_capture = [] {};
  std::function<void()> reset_screenshot_editor_session = [] {};
  // Closing the overlay ends its capture; started on a thread of its own.
  std::function<void()> spawn_cancel_region_capture = [] {};
};

}  // namespace velutrin::shell
