#include <windows.h>
#include <dwmapi.h>

#include "platform/native_host.h"
#include "platform/window_placement.h"
#include "platform/windows/error_text.h"

namespace velutrin::platform {

static_assert(ws_ex_toolwindow == WS_EX_TOOLWINDOW);
static_assert(ws_ex_noactivate == WS_EX_NOACTIVATE);
static_assert(swp_nosize == SWP_NOSIZE);
static_assert(swp_nomove == SWP_NOMOVE);
static_assert(swp_nozorder == SWP_NOZORDER);
static_assert(swp_noactivate == SWP_NOACTIVATE);
static_assert(dwmwa_ncrendering_policy == DWMWA_NCRENDERING_POLICY);
// DWMWA_WINDOW_CORNER_PREFERENCE (33, Windows 11) is newer than the MinGW
// headers; the value is the documented one.
static_assert(dwmwa_window_corner_preference == 33);
static_assert(usual_dpi == USER_DEFAULT_SCREEN_DPI);
static_assert(sw_hide == SW_HIDE);
static_assert(sw_shownoactivate == SW_SHOWNOACTIVATE);

namespace {

HWND to_hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle.value)); }

Status last_error() { return fail(windows::win32_error_text(GetLastError())); }

class Win32NativeWindows final : public NativeWindows {
 public:
  NativeHandle root_window(NativeHandle window) override {
    HWND root = GetAncestor(to_hwnd(window), GA_ROOT);
    if (root == nullptr) return window;
    return NativeHandle{NativeHandle::Kind::win32, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(root))};
  }

  Result<ScreenRect> nearest_work_area(NativeHandle window) override {
    HMONITOR monitor = MonitorFromWindow(to_hwnd(window), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return fail(windows::win32_error_text(GetLastError()));
    return ScreenRect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  }

  std::uint32_t dpi_for_window(NativeHandle window) override {
    const UINT dpi = GetDpiForWindow(to_hwnd(window));
    return dpi == 0 ? usual_dpi : dpi;
  }

  Status move_resize(NativeHandle window, ScreenRect physical) override {
    if (!SetWindowPos(to_hwnd(window), nullptr, physical.left, physical.top, physical.right - physical.left,
                      physical.bottom - physical.top, SWP_NOZORDER | SWP_NOACTIVATE)) {
      return last_error();
    }
    return ok();
  }

  Status add_extended_style(NativeHandle window, std::uint32_t bits) override {
    HWND hwnd = to_hwnd(window);
    SetLastError(0);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (style == 0 && GetLastError() != 0) return last_error();
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style | static_cast<LONG_PTR>(bits)) == 0 && GetLastError() != 0) {
      return last_error();
    }
    return ok();
  }

  Status make_topmost(NativeHandle window) override {
    if (!SetWindowPos(to_hwnd(window), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE)) {
      return last_error();
    }
    return ok();
  }

  Status extend_frame_into_client_area(NativeHandle window) override {
    const MARGINS margins{-1, -1, -1, -1};
    const HRESULT result = DwmExtendFrameIntoClientArea(to_hwnd(window), &margins);
    if (FAILED(result)) return fail(windows::win32_error_text(static_cast<unsigned long>(result)));
    return ok();
  }

  Status set_dwm_attribute(NativeHandle window, std::uint32_t attribute, std::uint32_t value) override {
    const DWORD data = value;
    const HRESULT result = DwmSetWindowAttribute(to_hwnd(window), attribute, &data, sizeof(data));
    if (FAILED(result)) return fail(windows::win32_error_text(static_cast<unsigned long>(result)));
    return ok();
  }

  Status hide_own_process_windows() override {
    const DWORD own = GetCurrentProcessId();
    const BOOL walked = EnumWindows(
        [](HWND window, LPARAM own_id) -> BOOL {
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          if (process == static_cast<DWORD>(own_id)) ShowWindow(window, SW_HIDE);
          return TRUE;  // the walk always goes to the end
        },
        static_cast<LPARAM>(own));
    if (!walked) return last_error();
    return ok();
  }

  Status show_window(NativeHandle window, std::int32_t command) override {
    // The answer is the earlier visibility, not success: only a missing
    // window is an error.
    HWND hwnd = to_hwnd(window);
    if (!IsWindow(hwnd)) return fail("no such window");
    ShowWindow(hwnd, command);
    return ok();
  }
};

}  // namespace

std::unique_ptr<NativeWindows> make_native_windows(Host&) { return std::make_unique<Win32NativeWindows>(); }

}  // namespace velutrin::platform
