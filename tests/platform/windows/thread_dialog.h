// The dialog (a message box, a file dialog) a thread shows, for the tests
// that look at one and answer it from another thread.
#pragma once

#include <windows.h>

#include <string_view>

namespace velutrin::test_support {

// The visible dialog window of `thread`, null when it shows none.
inline HWND shown_dialog_of_thread(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM context) -> BOOL {
        wchar_t name[16] = {};
        if (GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(context) = window;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace velutrin::test_support
