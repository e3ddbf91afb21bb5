// The Linux host: GTK windows with WebKitGTK web views on the GLib main loop.
// Pages come from the asset store through the secure scheme velutrin://app/;
// pages talk to the host through the script message handler "velutrin" and
// receive host frames through evaluate_javascript.
#pragma once

#include <memory>

#include "platform/native_host.h"

namespace velutrin::platform::gtk {

// What a test can check of a window's painted content.
struct SnapshotSummary {
  int width{0};
  int height{0};
  int distinct_colours{0};  // a blank window paints one colour
};

class WebKitHost;

// The WebKitGTK host with the extras tests use.
class WebKitHostHandle {
 public:
  virtual ~WebKitHostHandle() = default;
  virtual Host& host() = 0;
  // Runs the main loop until `done` holds or `timeout_ms` passed (tests).
  virtual bool pump_until(const std::function<bool()>& done, int timeout_ms) = 0;
  // Renders the web view of `label` and sums up its pixels.
  virtual Result<SnapshotSummary> snapshot(std::string_view label, int timeout_ms) = 0;
  // The window's position and size as the window system has it.
  virtual Result<ScreenRect> frame(std::string_view label) = 0;
  virtual Result<ScreenRect> work_area() = 0;
  // Whether the window has the input focus (has-toplevel-focus).
  virtual Result<bool> is_active(std::string_view label) = 0;
  // How many message boxes and file dialogs are open now.
  virtual Result<int> open_dialog_count() = 0;
};

// Null when there is no display.
std::unique_ptr<WebKitHostHandle> make_webkit_host(HostOptions options);

}  // namespace velutrin::platform::gtk
