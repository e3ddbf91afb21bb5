#include "platform/windows/hidden_window.h"

namespace velutrin::platform::windows {

HWND create_hidden_top_level_window(const wchar_t* class_name, WNDPROC procedure, const wchar_t* title,
                                    void* create_param) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  RegisterClassExW(&window_class);  // a second window of the class finds it registered
  // A tool window, so it never gets a taskbar button, even if shown.
  return CreateWindowExW(WS_EX_TOOLWINDOW, class_name, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleW(nullptr), create_param);
}

}  // namespace velutrin::platform::windows
