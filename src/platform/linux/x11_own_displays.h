// The program's own X display connections (the clipboard service, the paste
// input) and the one Xlib error handler they share. Xlib has one handler per
// process; errors on the program's own connections are expected (a window
// that went away between two requests) and ignored, every other
// connection's errors go to the handler that was there before, so a
// toolkit's own handling stays as it was.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace velutrin::platform::linux_x11 {

// Opens a connection of the program's own to `display_name` (DISPLAY when
// empty) and registers it; null when the server cannot be reached. A busy
// server can refuse a new connection for a moment: a few short retries come
// before giving up.
Display* open_own_display(const std::string& display_name);
// Unregisters and closes a connection from open_own_display.
void close_own_display(Display* display);

// Runs XSync and tells whether an error arrived on the connection since the
// last call.
[[nodiscard]] bool take_own_display_error(Display* display);

void register_own_display(Display* display);
void unregister_own_display(Display* display);

}  // namespace velutrin::platform::linux_x11
