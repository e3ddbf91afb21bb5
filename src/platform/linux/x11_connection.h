// A private Xlib connection for the screen and window queries of the
// screenshot capture: one of the program's own connections (see
// x11_own_displays.h), whose errors (a window that went away between
// listing and asking) are expected and only counted.
#pragma once

#include <X11/Xlib.h>
#undef Status

#include <memory>
#include <string>

#include "common/result.h"

namespace velutrin::platform::linux_x11 {

struct DisplayCloser {
  void operator()(Display* display) const;
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

// Opens $DISPLAY with its errors trapped; an error text when there is none.
[[nodiscard]] Result<DisplayConnection> open_trapped_display();

// Runs XSync and tells whether an error arrived on the connection since
// the last call.
[[nodiscard]] bool had_error_since_last_check(Display* display);

}  // namespace velutrin::platform::linux_x11
