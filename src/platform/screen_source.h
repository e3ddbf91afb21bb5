// The screen as the screenshot capture reads it: the displays with their
// place, size and scale, and a grab of one display's pixels. On Windows the
// displays are the monitors (EnumDisplayMonitors) and the grab is a GDI
// BitBlt from the screen, per-monitor DPI aware; on X11 they are the XRandR
// monitors and XGetImage of the root window.
#pragma once

#include <memory>
#include <vector>

#include "common/result.h"
#include "platform/clipboard.h"

namespace velutrin::platform {

// Position and size in logical pixels (physical pixels divided by the
// scale), as the system reports them; physical = round(logical × scale).
// Displays left of or above the primary one have negative positions.
struct ScreenDisplay {
  double x{0};
  double y{0};
  double width{0};
  double height{0};
  double scale_factor{1.0};
  friend bool operator==(const ScreenDisplay&, const ScreenDisplay&) = default;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // Every display, primary first where the system says which it is. An empty
  // list is not an error here; the capture says "No displays found".
  virtual Result<std::vector<ScreenDisplay>> displays() = 0;
  // The display's pixels in physical pixels, rows from the top, alpha 255.
  virtual Result<RgbaImage> grab(const ScreenDisplay& display) = 0;
  // Waits until what was drawn is on the screen (DwmFlush; XSync on X11),
  // so windows just hidden are gone before the screen is read.
  virtual void flush() = 0;
};

// The screen of this session; an error when it cannot be reached (no X
// display).
[[nodiscard]] Result<std::unique_ptr<ScreenSource>> make_screen_source();

}  // namespace velutrin::platform
