// What the user sees of another program's windows on the X display: which
// of its top-level windows are on the screen, and whether one shows content
// yet or only a blank colour. For timing a program from outside, as the user
// would with their eyes.
#pragma once

#include <optional>

// Xlib's display by what it is, so that including this header brings none
// of Xlib's macros into the benchmarks.
struct _XDisplay;

namespace velutrin::test_support {

struct ViewableWindow {
  unsigned long id{0};
  int width{0};
  int height{0};
};

class X11WindowPaint {
 public:
  // Opens DISPLAY; check open() before use.
  X11WindowPaint();
  ~X11WindowPaint();
  X11WindowPaint(const X11WindowPaint&) = delete;
  X11WindowPaint& operator=(const X11WindowPaint&) = delete;

  [[nodiscard]] bool open() const { return display_ != nullptr; }
  // The largest viewable top-level window whose _NET_WM_PID is `pid`.
  [[nodiscard]] std::optional<ViewableWindow> largest_viewable_window(long pid);
  // How many distinct colours the window's inner part shows now (stops
  // counting at `limit`); 0 when it cannot be read. The part leaves out a
  // tenth of each side, where small windows of the same program (an
  // indicator in a corner) may lie over it.
  [[nodiscard]] int distinct_colours(const ViewableWindow& window, int limit);

 private:
  _XDisplay* display_{nullptr};
};

}  // namespace velutrin::test_support
