// The window calls of a paste on X11, over the window manager's hints
// (EWMH): the active window, bringing a window to the front, whether a
// window still exists, its title and process. Without a window manager the
// focus window is the one in front.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/window_system.h"

struct _XDisplay;  // Xlib's Display, without Xlib's macros in this header

namespace velutrin::platform::linux_x11 {

class X11Windows final : public WindowSystem {
 public:
  // `mutex` serialises every call on `display`, which outlives this.
  X11Windows(_XDisplay* display, std::mutex& mutex);

  Hwnd foreground_window() override;
  // X11 windows belong to no thread: always the error.
  std::expected<Hwnd, OsError> gui_thread_focus(ThreadId thread) override;
  std::string window_title(Hwnd window) override;
  // The process from _NET_WM_PID; 0 for clients that do not say it.
  std::optional<WindowThreadProcess> window_thread_process(Hwnd window) override;
  std::expected<std::string, OsError> process_image_path(ProcessId process) override;
  // X has no integrity levels: every client may send input to every window.
  bool above_our_integrity(ProcessId) override { return false; }
  Hwnd root_ancestor(Hwnd window) override;
  bool is_window(Hwnd window) override;
  bool is_hung_app_window(Hwnd window) override;
  bool set_foreground_window(Hwnd window) override;
  bool attach_thread_input(ThreadId from, ThreadId to, bool attach) override;
  ProcessId current_process_id() override;

 private:
  using XId = unsigned long;  // Xlib's Window and Atom

  std::optional<std::string> property_text(XId window, XId property, XId type);
  std::optional<unsigned long> property_cardinal(XId window, XId property, XId type);
  bool window_exists(XId window);

  _XDisplay* display_;
  std::mutex& mutex_;
  XId root_;
  XId net_active_window_, net_wm_pid_, net_wm_name_, utf8_string_, net_supporting_wm_check_;
};

}  // namespace velutrin::platform::linux_x11
