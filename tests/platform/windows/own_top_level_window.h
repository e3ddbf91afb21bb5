// Finds a top-level window of this process by its class: message-only
// windows are not among the top-level windows, so a hit shows the window
// gets what the system sends only to top-level windows.
#pragma once

#include <windows.h>

#include <string_view>

namespace velutrin::platform::testing {

inline HWND find_own_top_level_window(std::wstring_view class_name) {
  struct Search {
    DWORD process = GetCurrentProcessId();
    std::wstring_view class_name;
    HWND found = nullptr;
  } search{.class_name = class_name};
  EnumWindows(
      [](HWND candidate, LPARAM out) -> BOOL {
        auto* state = reinterpret_cast<Search*>(out);
        DWORD process = 0;
        GetWindowThreadProcessId(candidate, &process);
        wchar_t name[64] = {};
        GetClassNameW(candidate, name, 64);
        if (process != state->process || std::wstring_view(name) != state->class_name) return TRUE;
        state->found = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace velutrin::platform::testing
