// Windows and processes, registered hotkeys, message boxes.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/input_session.h"
#include "platform/windows/win32_handles.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform::windows {

Hwnd WindowsInputSession::foreground_window() { return from_hwnd(GetForegroundWindow()); }

std::expected<Hwnd, OsError> WindowsInputSession::gui_thread_focus(ThreadId thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(thread, &info)) return std::unexpected(last_os_error());
  return from_hwnd(info.hwndFocus);
}

std::string WindowsInputSession::window_title(Hwnd window) {
  const int length = GetWindowTextLengthW(to_hwnd(window));
  if (length <= 0) return {};
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(to_hwnd(window), title.data(), length + 1);
  title.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return from_wide(title);
}

std::optional<WindowThreadProcess> WindowsInputSession::window_thread_process(Hwnd window) {
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(to_hwnd(window), &process);
  if (thread == 0) return std::nullopt;
  return WindowThreadProcess{thread, process};
}

std::expected<std::string, OsError> WindowsInputSession::process_image_path(ProcessId process) {
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) return std::unexpected(last_os_error());
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  const BOOL ok = QueryFullProcessImageNameW(handle, 0, path.data(), &size);
  const OsError error = ok ? OsError{} : last_os_error();
  CloseHandle(handle);
  if (!ok) return std::unexpected(error);
  path.resize(size);
  return from_wide(path);
}

namespace {

// The mandatory integrity level of a process token (its RID), if it can be read.
std::optional<DWORD> token_integrity(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<std::byte> buffer(size);
  std::optional<DWORD> level;
  if (size != 0 && GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
    const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
    const DWORD count = *GetSidSubAuthorityCount(label->Label.Sid);
    if (count > 0) level = *GetSidSubAuthority(label->Label.Sid, count - 1);
  }
  CloseHandle(token);
  return level;
}

}  // namespace

bool WindowsInputSession::above_our_integrity(ProcessId process) {
  const std::optional<DWORD> ours = token_integrity(GetCurrentProcess());
  if (!ours) return false;
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) return false;
  std::optional<DWORD> theirs = token_integrity(handle);
  // The token of a process above ours refuses to be read from below.
  const bool token_denied = !theirs && GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(handle);
  return token_denied || (theirs && *theirs > *ours);
}

Hwnd WindowsInputSession::root_ancestor(Hwnd window) { return from_hwnd(GetAncestor(to_hwnd(window), GA_ROOT)); }

bool WindowsInputSession::is_window(Hwnd window) { return IsWindow(to_hwnd(window)) != FALSE; }

bool WindowsInputSession::is_hung_app_window(Hwnd window) { return IsHungAppWindow(to_hwnd(window)) != FALSE; }

bool WindowsInputSession::set_foreground_window(Hwnd window) { return SetForegroundWindow(to_hwnd(window)) != FALSE; }

bool WindowsInputSession::attach_thread_input(ThreadId from, ThreadId to, bool attach) {
  return AttachThreadInput(from, to, attach ? TRUE : FALSE) != FALSE;
}

ProcessId WindowsInputSession::current_process_id() { return GetCurrentProcessId(); }

std::expected<void, OsError> WindowsInputSession::register_hotkey(int id, std::uint32_t modifiers, VirtualKey key) {
  if (!RegisterHotKey(nullptr, id, modifiers, key)) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, OsError> WindowsInputSession::unregister_hotkey(int id) {
  if (!UnregisterHotKey(nullptr, id)) return std::unexpected(last_os_error());
  return {};
}

int WindowsInputSession::message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t style) {
  const std::wstring wide_text = to_wide(text);
  const std::wstring wide_caption = to_wide(caption);
  return MessageBoxW(to_hwnd(owner), wide_text.c_str(), wide_caption.c_str(), style);
}

bool WindowsInputSession::answer_thread_message_boxes(ThreadId thread, int answer) {
  struct Search {
    int answer;
    bool found;
  } search{answer, false};
  EnumThreadWindows(
      static_cast<DWORD>(thread),
      [](HWND window, LPARAM context) -> BOOL {
        auto& found = *reinterpret_cast<Search*>(context);
        wchar_t name[16] = {};
        // Message boxes are dialogs of the system's dialog class.
        if (GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770") {
          found.found |= PostMessageW(window, WM_COMMAND, MAKEWPARAM(found.answer, BN_CLICKED), 0) != FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool WindowsInputSession::message_beep(std::uint32_t type) { return MessageBeep(type) != FALSE; }

}  // namespace velutrin::platform::windows
