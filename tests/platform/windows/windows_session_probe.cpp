// What another program of the same Windows session sees of a running
// velutrin.exe: its top-level windows, and what the session's end does to
// them. Used by the program's Wine tests.
//   windows_session_probe has-window <class>
//       exit 0 when a top-level window of that class exists
//   windows_session_probe end-session
//       tells the program's session-end window that the session ends
//       (WM_QUERYENDSESSION, then WM_ENDSESSION) and, the moment the
//       message returns, prints "left: <class>" for each of the program's
//       own windows still there; exit 0 when the session's end was answered
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text != 0; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

struct Search {
  DWORD process;
  HWND skip;
  std::vector<std::string> classes;
};

BOOL CALLBACK collect(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process || window == search->skip) return TRUE;
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  search->classes.push_back(narrow(name));
  return TRUE;
}

int has_window(const wchar_t* window_class) { return FindWindowW(window_class, nullptr) != nullptr ? 0 : 1; }

int end_session() {
  const HWND window = FindWindowW(L"VelutrinSessionEndWindow", nullptr);
  if (window == nullptr) {
    std::puts("no session-end window");
    return 2;
  }
  Search search{0, window, {}};
  GetWindowThreadProcessId(window, &search.process);
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000, &answer) == 0) {
    std::puts("the session's end was not answered");
    return 3;
  }
  const DWORD started = GetTickCount();
  if (SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 20000, &answer) == 0) {
    std::puts("WM_ENDSESSION was not answered");
    return 3;
  }
  const DWORD held = GetTickCount() - started;
  // At once: from here on Windows may end the program.
  EnumWindows(&collect, reinterpret_cast<LPARAM>(&search));
  std::printf("held: %lu ms\n", static_cast<unsigned long>(held));
  for (const auto& name : search.classes) std::printf("left: %s\n", name.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"has-window" && argc > 2) return has_window(argv[2]);
  if (command == L"end-session") return end_session();
  std::fputs("usage: windows_session_probe has-window <class> | end-session\n", stderr);
  return 64;
}
