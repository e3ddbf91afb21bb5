// The program's own top-level windows: EnumWindows over this process,
// IsIconic, IsWindow and ShowWindow, and the overlay's popup style.
#include <windows.h>

#include "platform/own_windows.h"
#include "platform/windows/error_text.h"

namespace velutrin::platform {

// show_window hands its command to ShowWindow as a plain integer, so the portable constant has to
// equal the Win32 one; a mismatch stops the build.
static_assert(sw_showminnoactive == SW_SHOWMINNOACTIVE);

namespace {

HWND to_hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle.value)); }

NativeHandle to_handle(HWND window) {
  return NativeHandle{NativeHandle::Kind::win32, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window))};
}

// A handle that names no window yields thread id 0 and so counts as foreign.
bool of_this_process(HWND window) {
  DWORD process = 0;
  return GetWindowThreadProcessId(window, &process) != 0 && process == GetCurrentProcessId();
}

// The context is the address of the vector in visible_own_windows. A minimised window still counts
// as visible to IsWindowVisible, hence the separate flag for it.
BOOL CALLBACK collect_own(HWND window, LPARAM context) {
  if (of_this_process(window) && IsWindowVisible(window)) {
    reinterpret_cast<std::vector<OwnTopLevelWindow>*>(context)->push_back(
        {to_handle(window), IsIconic(window) != 0});
  }
  // FALSE would end the enumeration at this window.
  return TRUE;
}

class Win32OwnWindows final : public OwnWindows {
 public:
  std::vector<OwnTopLevelWindow> visible_own_windows() override {
    std::vector<OwnTopLevelWindow> found;
    (void)EnumWindows(collect_own, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  bool is_own_window(NativeHandle window) override {
    // The value of another kind of handle means nothing as an HWND.
    if (window.kind != NativeHandle::Kind::win32) return false;
    return IsWindow(to_hwnd(window)) && of_this_process(to_hwnd(window));
  }

  void show_window(NativeHandle window, std::int32_t command) override {
    if (window.kind != NativeHandle::Kind::win32) return;
    (void)ShowWindow(to_hwnd(window), static_cast<int>(command));
  }

  Status make_borderless_popup(NativeHandle window) override {
    HWND hwnd = to_hwnd(window);
    // A return of 0 may be a genuine style value, so the last error is cleared first and alone
    // tells failure from success.
    SetLastError(0);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    if (style == 0 && GetLastError() != 0) return fail(windows::win32_error_text(GetLastError()));
    // For example, WS_OVERLAPPEDWINDOW, 0x00CF0000, loses 0x00C40000 and gains 0x80000000, which
    // gives 0x800B0000: the system menu and the minimise and maximise bits stay.
    const LONG_PTR popup = (style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP;
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd, GWL_STYLE, popup) == 0 && GetLastError() != 0) {
      return fail(windows::win32_error_text(GetLastError()));
    }
    // The frame is recomputed only when the window is told so.
    (void)SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return ok();
  }
};

}  // namespace

std::unique_ptr<OwnWindows> make_own_windows() { return std::make_unique<Win32OwnWindows>(); }

}  // namespace velutrin::platform
