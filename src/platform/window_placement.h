// The native window calls behind the placement and styles of the program's
// own windows, with their Windows meaning: monitors and work areas, DPI,
// SetWindowPos, extended styles, DWM attributes and hiding the windows of
// this process. Handles come from Host::native_handle.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "platform/host.h"

namespace velutrin::platform {

// Physical pixels, as RECT.
struct ScreenRect {
  std::int32_t left{0};
  std::int32_t top{0};
  std::int32_t right{0};
  std::int32_t bottom{0};
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Mirrors of the Win32 values used; the Windows side static_asserts them.
inline constexpr std::uint32_t ws_ex_toolwindow = 0x00000080;
inline constexpr std::uint32_t ws_ex_noactivate = 0x08000000;
inline constexpr std::uint32_t swp_nosize = 0x0001;
inline constexpr std::uint32_t swp_nomove = 0x0002;
inline constexpr std::uint32_t swp_nozorder = 0x0004;
inline constexpr std::uint32_t swp_noactivate = 0x0010;
inline constexpr std::uint32_t dwmwa_ncrendering_policy = 2;
inline constexpr std::uint32_t dwmwa_window_corner_preference = 33;
inline constexpr std::uint32_t usual_dpi = 96;
inline constexpr std::int32_t sw_hide = 0;
inline constexpr std::int32_t sw_shownoactivate = 4;
inline constexpr std::int32_t sw_showminnoactive = 7;

class NativeWindows {
 public:
  virtual ~NativeWindows() = default;
  // GetAncestor(GA_ROOT); the handle itself when there is no root.
  [[nodiscard]] virtual NativeHandle root_window(NativeHandle window) = 0;
  // MonitorFromWindow(MONITOR_DEFAULTTONEAREST) + GetMonitorInfoW: rcWork.
  [[nodiscard]] virtual Result<ScreenRect> nearest_work_area(NativeHandle window) = 0;
  // GetDpiForWindow (96 when unknown).
  [[nodiscard]] virtual std::uint32_t dpi_for_window(NativeHandle window) = 0;
  // SetWindowPos(window, no insert-after, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE).
  virtual Status move_resize(NativeHandle window, ScreenRect physical) = 0;
  // GetWindowLongPtrW / SetWindowLongPtrW(GWL_EXSTYLE) with `bits` added.
  virtual Status add_extended_style(NativeHandle window, std::uint32_t bits) = 0;
  // SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE).
  virtual Status make_topmost(NativeHandle window) = 0;
  // DwmExtendFrameIntoClientArea with all margins -1.
  virtual Status extend_frame_into_client_area(NativeHandle window) = 0;
  // DwmSetWindowAttribute(window, attribute, &value, 4).
  virtual Status set_dwm_attribute(NativeHandle window, std::uint32_t attribute, std::uint32_t value) = 0;
  // EnumWindows over the top-level windows of this process, ShowWindow(SW_HIDE)
  // on each; keeps going after a failure. Fails only when the walk fails.
  virtual Status hide_own_process_windows() = 0;
  // ShowWindow(window, command) with sw_hide or sw_shownoactivate: shows a
  // window without taking the focus from the window the user types in.
  virtual Status show_window(NativeHandle window, std::int32_t command) = 0;
};

}  // namespace velutrin::platform
