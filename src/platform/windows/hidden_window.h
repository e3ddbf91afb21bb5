// A top-level window of the program's own that is never shown: session-end
// messages, the taskbar's restart broadcast and clipboard notifications reach
// top-level windows, which a message-only window would miss.
#pragma once

#include <windows.h>

namespace velutrin::platform::windows {

// Registers `class_name` (a second call finds it registered) and creates the
// window on the calling thread, which then owns its messages. `create_param`
// reaches WM_NCCREATE/WM_CREATE. Null on failure, with GetLastError() set.
[[nodiscard]] HWND create_hidden_top_level_window(const wchar_t* class_name, WNDPROC procedure, const wchar_t* title,
                                                  void* create_param);

}  // namespace velutrin::platform::windows
