#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string_view>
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

// This process's environment block with `added` in it (each in place of a
// variable of the same name), sorted by name as the system keeps it;
// nothing when nothing is added, so the child inherits the block as is.
Result<std::wstring> environment_with(const std::vector<EnvironmentVariable>& added) {
  if (added.empty()) return std::wstring();
  std::vector<std::wstring> entries;
  std::vector<std::wstring> names;
  for (const auto& variable : added) names.push_back(to_wide(variable.name));
  const auto same_name = [](std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
  };
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return fail(windows::win32_error_text(GetLastError()));
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // The first '=' past the start ends the name: "=C:=C:\\" names "=C:".
    const auto equals = text.find(L'=', 1);
    const std::wstring_view name = text.substr(0, equals);
    if (std::ranges::none_of(names, [&](const std::wstring& added_name) { return same_name(name, added_name); })) {
      entries.emplace_back(text);
    }
  }
  FreeEnvironmentStringsW(block);
  for (std::size_t i = 0; i < added.size(); ++i) entries.push_back(names[i] + L"=" + to_wide(added[i].value));
  std::ranges::stable_sort(entries, [](const std::wstring& a, const std::wstring& b) {
    const std::wstring_view name_a = std::wstring_view(a).substr(0, a.find(L'=', 1));
    const std::wstring_view name_b = std::wstring_view(b).substr(0, b.find(L'=', 1));
    return CompareStringOrdinal(name_a.data(), static_cast<int>(name_a.size()), name_b.data(),
                                static_cast<int>(name_b.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring joined;
  for (const auto& entry : entries) {
    joined += entry;
    joined += L'\0';
  }
  joined += L'\0';
  return joined;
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
                     const std::string& working_folder, const std::vector<EnvironmentVariable>& added) {
  auto environment = environment_with(added);
  if (!environment) return fail(environment.error());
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
                                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                                      environment->empty() ? nullptr : environment->data(), folder.c_str(),
                                      &startup.StartupInfo,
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
