// Sizing and centring the editor window on the work area of its screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "platform/window_placement.h"

namespace velutrin::shell {

struct EditorPlacement {
  platform::LogicalSize size;       // inner size, logical pixels
  platform::LogicalSize minimum;    // minimum size after placement
  platform::ScreenRect physical;    // left, top, right, bottom in physical pixels
  friend bool operator==(const EditorPlacement&, const EditorPlacement&) = default;
};

// Rounds half away from zero into a signed 32-bit value, saturating; NaN is 0.
std::int32_t round_saturating(double value);

// The editor's size and place on a work area (physical pixels) at `dpi`.
EditorPlacement compute_editor_placement(platform::ScreenRect work_area, std::uint32_t dpi);

// Measures the window's screen and places it. False when the window has no
// native handle or its screen cannot be measured; later steps are best effort.
bool place_window_on_monitor(platform::Host& host, platform::NativeWindows& native, std::string_view label);

// Turns a window into the small borderless, transparent, always-on-top tool
// window of the indicators. Every failure is ignored.
void apply_tool_window_style(platform::Host& host, platform::NativeWindows& native, std::string_view label);

// The labels whose close request hides the window instead of closing it.
bool is_app_window_label(std::string_view label);

// A close request on one of the program's windows hides it and keeps it (its
// page and state live on); the screenshot overlay is never closed by the
// user (the region capture ends it); any other window closes.
platform::CloseDecision on_close_requested(platform::Host& host, std::string_view label);

}  // namespace velutrin::shell
