// The program's own top-level windows as the system sees them, for hiding
// them while a region capture reads the screen and bringing them back
// afterwards: EnumWindows over this process, IsIconic, IsWindow and
// ShowWindow, plus the plain popup style of the capture overlay. Handles are
// those of Host::native_handle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/result.h"
#include "platform/host.h"
#include "platform/window_placement.h"

namespace velutrin::platform {

struct OwnTopLevelWindow {
  NativeHandle handle;
  bool minimised{false};  // IsIconic
};

class OwnWindows {
 public:
  virtual ~OwnWindows() = default;
  // EnumWindows: the visible top-level windows of this process, in the
  // system's order. A failed walk gives what was found before it failed.
  [[nodiscard]] virtual std::vector<OwnTopLevelWindow> visible_own_windows() = 0;
  // IsWindow, and GetWindowThreadProcessId names this process: false for a
  // window destroyed or taken over since it was listed.
  [[nodiscard]] virtual bool is_own_window(NativeHandle window) = 0;
  // ShowWindow(window, command); failures are not reported, as Windows does.
  virtual void show_window(NativeHandle window, std::int32_t command) = 0;
  // The style of a window that covers the desktop: WS_POPUP without
  // WS_CAPTION and WS_THICKFRAME.
  virtual Status make_borderless_popup(NativeHandle window) = 0;
};

// The windows of this process on the system's window manager.
[[nodiscard]] std::unique_ptr<OwnWindows> make_own_windows();

}  // namespace velutrin::platform
