// Top-level windows, the focus and the processes behind them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/input_types.h"

namespace velutrin::platform {

struct WindowThreadProcess {
  ThreadId thread{0};
  ProcessId process{0};
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // GetForegroundWindow: 0 when no window is in front (e.g. while it changes).
  [[nodiscard]] virtual Hwnd foreground_window() = 0;
  // GetGUIThreadInfo(thread).hwndFocus: the window with the keyboard focus
  // in that thread (0 when none); the error when the query fails.
  virtual std::expected<Hwnd, OsError> gui_thread_focus(ThreadId thread) = 0;
  // GetWindowTextW.
  [[nodiscard]] virtual std::string window_title(Hwnd window) = 0;
  // GetWindowThreadProcessId: nothing for a window that does not exist.
  [[nodiscard]] virtual std::optional<WindowThreadProcess> window_thread_process(Hwnd window) = 0;
  // OpenProcess + QueryFullProcessImageNameW: the full path of the image.
  virtual std::expected<std::string, OsError> process_image_path(ProcessId process) = 0;
  // The process runs at a higher integrity level than this one (an elevated
  // program): the system drops the input this process injects into its
  // windows. False when it cannot be told.
  [[nodiscard]] virtual bool above_our_integrity(ProcessId process) = 0;
  // GetAncestor(GA_ROOT): 0 for a window that does not exist.
  [[nodiscard]] virtual Hwnd root_ancestor(Hwnd window) = 0;
  [[nodiscard]] virtual bool is_window(Hwnd window) = 0;
  [[nodiscard]] virtual bool is_hung_app_window(Hwnd window) = 0;
  virtual bool set_foreground_window(Hwnd window) = 0;
  // AttachThreadInput(from, to, attach).
  virtual bool attach_thread_input(ThreadId from, ThreadId to, bool attach) = 0;
  [[nodiscard]] virtual ProcessId current_process_id() = 0;
};

}  // namespace velutrin::platform
