// Shell execution of a file with ShellExecuteExW.
#include "platform/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {

Status shell_open(const std::filesystem::path& file, const std::string& parameters) {
  const std::wstring path = file.wstring();
  const std::wstring arguments = windows::to_wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = path.c_str();
  info.lpParameters = arguments.c_str();
  info.nShow = SW_SHOW;
  if (!ShellExecuteExW(&info)) return fail(windows::win32_error_text(GetLastError()));
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  return ok();
}

}  // namespace velutrin::platform
