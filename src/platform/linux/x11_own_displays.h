// The program's own X display connections (the clipboard service, the paste
// input) and the one Xlib error handler they share. Xlib has one handler per
// process; errors on the program's own connections are expected (a window
// that went away between two requests) and ignored, every other
// connection's errors go to the handler that was there before, so a
// toolkit's own handling stays as it was.
#pragma once

#include <X11/Xlib.h>

namespace velutrin::platform::linux_x11 {

void register_own_display(Display* display);
void unregister_own_display(Display* display);

}  // namespace velutrin::platform::linux_x11
