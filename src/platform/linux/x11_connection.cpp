/*
 * Hands out displays from x11_own_displays in a unique_ptr whose deleter gives them back there.
 */
#include "platform/linux/x11_connection.h"

#include "platform/linux/x11_own_displays.h"

namespace velutrin::platform::linux_x11 {

void DisplayCloser::operator()(Display* display) const { close_own_display(display); }

Result<DisplayConnection> open_trapped_display() {
  Display* display = open_own_display("");
  if (display == nullptr) return fail("Cannot open the X display");
  return DisplayConnection(display);
}

// Asking clears the answer, so call it once before the requests to check, then after them.
bool had_error_since_last_check(Display* display) { return take_own_display_error(display); }

}  // namespace velutrin::platform::linux_x11
