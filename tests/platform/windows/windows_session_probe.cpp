// What another program of the same Windows session sees of a running
// velutrin.exe: its top-level windows, and what the session's end does to
// them. Used by the program's Wine tests.
//   windows_session_probe has-window <class>
//       exit 0 when a top-level window of that class exists
//   windows_session_probe end-session
//       waits up to 30 s for the program's session-end window, then tells
//       it that the session ends
//       (WM_QUERYENDSESSION, then WM_ENDSESSION) and, the moment the
//       message returns, prints "left: <class>" for each of the program's
//       own windows still there; exit 0 when the session's end was answered
//   windows_session_probe has-message-window <class>
//       exit 0 when a message-only window of that class exists
//   windows_session_probe hold-claim <app id> <seconds>
//       holds the session's instance claim of that program (its named
//       mutex) without taking any launch, as an instance stuck in its quit
//       would; prints "holding" once it does
//   windows_session_probe claim-release <app id>
//       waits for that program's instance claim and its session-end window,
//       then for the claim to be let go, and at that moment prints
//       "left: <class>" for each of the program's windows still there;
//       exit 0 when the claim was let go within 60 s
//   windows_session_probe tray-exit
//       waits up to 30 s for the program's tray window, opens its menu as a
//       right click on the icon does and chooses Exit, its last item, from
//       the keyboard; exit 0 once the menu has closed
//   Velutrin.exe --quit-app   (the probe copied beside a copy of the
//                              program named velutrin-instance.exe)
//       stands in for the program that the tray's Exit starts: waits while
//       a file "hold" lies in its folder and no file "release" does, then
//       runs velutrin-instance.exe --quit-app there, and once it ended
//       writes its exit code into the file "ended" there
//   windows_session_probe answer-box <title>
//       waits up to 30 s for a message box with that title, prints
//       "box: <its text>" (UTF-8) and closes it; exit 0 when one came
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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
  // Waits for the window itself, so the session can end the moment the
  // program has made it (before the rest of the program exists).
  HWND window = nullptr;
  for (int waited = 0; waited < 6000 && window == nullptr; ++waited) {
    window = FindWindowW(L"VelutrinSessionEndWindow", nullptr);
    if (window == nullptr) Sleep(5);
  }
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

int has_message_window(const wchar_t* window_class) {
  return FindWindowExW(HWND_MESSAGE, nullptr, window_class, nullptr) != nullptr ? 0 : 1;
}

int hold_claim(const std::wstring& app_id, const wchar_t* seconds) {
  const std::wstring name = L"Local\\" + app_id + L".instance";
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    std::puts("the claim is taken");
    return 2;
  }
  std::puts("holding");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(_wtoi(seconds)) * 1000U);
  CloseHandle(mutex);
  return 0;
}

// Whether the named mutex exists; the handle is let go at once, so the
// look never keeps the claim alive.
bool mutex_exists(const std::wstring& name) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}

int claim_release(const std::wstring& app_id) {
  const std::wstring name = L"Local\\" + app_id + L".instance";
  HWND session_end = nullptr;
  for (int waited = 0; waited < 6000 && (session_end == nullptr || !mutex_exists(name)); ++waited) {
    session_end = FindWindowW(L"VelutrinSessionEndWindow", nullptr);
    Sleep(5);
  }
  if (session_end == nullptr) {
    std::puts("no instance came");
    return 2;
  }
  // The session-end window goes after the claim: at sign-out Windows ends
  // the process once it lets go.
  Search search{0, session_end, {}};
  GetWindowThreadProcessId(session_end, &search.process);
  std::puts("claimed");
  std::fflush(stdout);
  for (int waited = 0; waited < 60000; ++waited) {
    if (!mutex_exists(name)) {
      // At once: a launch could become the instance from here on.
      EnumWindows(&collect, reinterpret_cast<LPARAM>(&search));
      for (const auto& window_class : search.classes) std::printf("left: %s\n", window_class.c_str());
      return 0;
    }
    Sleep(1);
  }
  std::puts("the claim was never let go");
  return 3;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// A message box is a dialog ("#32770") whose static control 0xFFFF holds
// the text.
int answer_box(const wchar_t* title) {
  for (int waited = 0; waited < 300; ++waited) {
    const HWND box = FindWindowW(L"#32770", title);
    if (box != nullptr) {
      wchar_t text[4096] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 4096);
      std::printf("box: %s\n", utf8(text).c_str());
      std::fflush(stdout);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(100);
  }
  std::puts("no message box came");
  return 1;
}

int tray_exit() {
  HWND tray = nullptr;
  for (int i = 0; i < 600 && tray == nullptr; ++i) {
    tray = FindWindowW(L"VelutrinTrayWindow", nullptr);
    if (tray == nullptr) Sleep(50);
  }
  if (tray == nullptr) return 1;
  // The icon's callback message with the right button's release, as the
  // notification area sends it.
  constexpr UINT icon_callback = WM_APP + 0x51;
  PostMessageW(tray, icon_callback, 0, WM_RBUTTONUP);
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(tray, &process);
  HWND menu = nullptr;
  for (int i = 0; i < 600 && menu == nullptr; ++i) {
    HWND found = FindWindowW(L"#32768", nullptr);
    DWORD owner = 0;
    if (found != nullptr && IsWindowVisible(found) && GetWindowThreadProcessId(found, &owner) == thread) menu = found;
    if (menu == nullptr) Sleep(50);
  }
  if (menu == nullptr) return 1;
  // The menu reads the keys of its thread: Up from no selection picks the
  // last item.
  PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  for (int i = 0; i < 600 && IsWindow(menu) && IsWindowVisible(menu); ++i) Sleep(50);
  std::printf("clicked\n");
  return IsWindow(menu) && IsWindowVisible(menu) ? 1 : 0;
}

bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int stand_in_for_quit() {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring folder(own);
  folder.resize(folder.find_last_of(L'\\'));
  while (file_exists(folder + L"\\hold") && !file_exists(folder + L"\\release")) Sleep(20);
  const std::wstring program = folder + L"\\velutrin-instance.exe";
  std::wstring command = L"\"" + program + L"\" --quit-app";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  DWORD code = 255;
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                     &started)) {
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
  }
  const std::wstring written = folder + L"\\ended.tmp";
  const HANDLE file = CreateFileW(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const std::string text = std::to_string(code) + "\n";
    DWORD wrote = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    CloseHandle(file);
    MoveFileExW(written.c_str(), (folder + L"\\ended").c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"has-window" && argc > 2) return has_window(argv[2]);
  if (command == L"end-session") return end_session();
  if (command == L"has-message-window" && argc > 2) return has_message_window(argv[2]);
  if (command == L"hold-claim" && argc > 3) return hold_claim(argv[2], argv[3]);
  if (command == L"answer-box" && argc > 2) return answer_box(argv[2]);
  if (command == L"tray-exit") return tray_exit();
  if (command == L"--quit-app") return stand_in_for_quit();
  if (command == L"claim-release" && argc > 2) return claim_release(argv[2]);
  std::fputs(
      "usage: windows_session_probe has-window <class> | end-session | has-message-window <class> | "
      "hold-claim <app id> <seconds> | answer-box <title> | claim-release <app id>\n",
      stderr);
  return 64;
}
