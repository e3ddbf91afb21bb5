#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/command_line_quote.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

using windows::from_wide;
using windows::to_wide;

// One argument quoted so that CommandLineToArgvW gives it back unchanged;
// the rules are plain text, shared with the start-at-sign-in shortcut.
std::wstring quote_argument(const std::wstring& argument) {
  return quote_command_line_argument(std::wstring_view(argument));
}

}  // namespace

Result<std::string> current_executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail(windows::win32_error_text(GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      return from_wide(path);
    }
    path.resize(path.size() * 2);
  }
}

Result<std::string> current_working_folder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return fail(windows::win32_error_text(GetLastError()));
  std::wstring path(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, path.data());
  if (length == 0 || length >= needed) return fail(windows::win32_error_text(GetLastError()));
  path.resize(length);
  return from_wide(path);
}

Status start_process(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::string& working_folder) {
  const std::wstring application = to_wide(executable);
  std::wstring command_line = quote_argument(application);
  for (const auto& argument : arguments) command_line += L" " + quote_argument(to_wide(argument));
  const std::wstring folder = to_wide(working_folder);
  // The child inherits the standard handles and nothing else: any other
  // inheritable handle of this process (a pipe, a file, an event) would stay
  // open in it for as long as it runs.
  std::vector<HANDLE> inherited;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = GetStdHandle(which);
    DWORD flags = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetHandleInformation(handle, &flags) ||
        (flags & HANDLE_FLAG_INHERIT) == 0 || std::ranges::find(inherited, handle) != inherited.end()) {
      continue;
    }
    inherited.push_back(handle);
  }
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<std::byte> list_memory(list_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) {
    return fail(windows::win32_error_text(GetLastError()));
  }
  const bool inherit = !inherited.empty();
  if (inherit && !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                            inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    return fail(windows::win32_error_text(error));
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  // The application name is given in full, so nothing is searched for.
  const BOOL started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                                      EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(), &startup.StartupInfo,
                                      &process);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!started) return fail(windows::win32_error_text(error));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ok();
}

void end_process(int code) {
  // Not ExitProcess: it kills the other threads wherever they are and then
  // runs every library's teardown, which can hang on a lock a killed thread
  // held or free what such a thread was using.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  // Only reached when the system refused to end the process.
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace velutrin::platform
