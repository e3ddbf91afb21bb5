/*
 * Finds the biggest viewable window of a given process and counts the colours in a sample of its
 * pixels. The constructor opens one display connection, which both queries use without testing it,
 * so open() must hold first. The window found by the first query is then passed to the second. It
 * may vanish in between, in which case the read yields 0.
 */
#include "x11_window_paint.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

namespace velutrin::test_support {
namespace {

// A window may go between listing it and reading it; the read then fails
// and says so by its result, not by ending the process.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Yields the property only when it is exactly one 32-bit cardinal; a window without it gives
// nullopt, which never equals a pid in the caller's comparison.
std::optional<long> window_pid(Display* display, Window window, Atom pid_atom) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<long> pid;
  // Xlib hands format 32 items over as C longs, even where a long has 64 bits, hence the cast to
  // long and not to a 32-bit type.
  if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<const long*>(data);
  XFree(data);
  return pid;
}

}  // namespace

X11WindowPaint::X11WindowPaint() {
  display_ = XOpenDisplay(nullptr);
  // The handler is process-wide, not per connection, and stays installed after this object is
  // destroyed.
  if (display_ != nullptr) XSetErrorHandler(&ignore_x_errors);
}

X11WindowPaint::~X11WindowPaint() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<ViewableWindow> X11WindowPaint::largest_viewable_window(long pid) {
  const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<ViewableWindow> largest;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    if (window_pid(display_, children[i], pid_atom) != pid) continue;
    // On equal areas the earlier child stays; XQueryTree lists children from bottom to top, so
    // that is the lower one.
    if (!largest || attributes.width * attributes.height > largest->width * largest->height) {
      largest = ViewableWindow{children[i], attributes.width, attributes.height};
    }
  }
  if (children != nullptr) XFree(children);
  return largest;
}

int X11WindowPaint::distinct_colours(const ViewableWindow& window, int limit) {
  // Integer division: a 1920x1080 window gives left 192 and top 108, leaving 1536x864 to read.
  const int left = window.width / 10;
  const int top = window.height / 10;
  const int width = window.width - 2 * left;
  const int height = window.height - 2 * top;
  if (width <= 0 || height <= 0) return 0;
  XImage* image = XGetImage(display_, window.id, left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  std::set<unsigned long> colours;
  // Every fourth pixel each way: text and controls still show, at a
  // sixteenth of the reading.
  for (int y = 0; y < height && static_cast<int>(colours.size()) < limit; y += 4) {
    for (int x = 0; x < width; x += 4) colours.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  // The limit is tested between rows only, so one row can carry the result past it.
  return static_cast<int>(colours.size());
}

}  // namespace velutrin::test_support
