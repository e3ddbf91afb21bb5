// ShellExecuteExW with the process handle asked for: the installer start and
// the elevated helper start differ only in verb and window. The shell's own
// error box is switched off: the callers run on worker threads and report
// the failure themselves, and a modal box there would hold the update or the
// touchpad operation until someone closed it (the elevation prompt is not an
// error box and still shows).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <expected>
#include <filesystem>
#include <string>

#include "platform/windows/com_apartment.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform::windows {

// The started process's handle (null when the shell reused a process), or
// GetLastError() of the failed call.
inline std::expected<HANDLE, DWORD> shell_execute(const wchar_t* verb, const std::filesystem::path& file,
                                                  const std::string& parameters, int show) {
  const std::wstring path = file.wstring();
  const std::wstring arguments = to_wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = path.c_str();
  info.lpParameters = arguments.c_str();
  info.nShow = show;
  // The shell may run the verb through handlers that need COM on this thread,
  // as the call's documentation asks.
  const ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (!ShellExecuteExW(&info)) return std::unexpected(GetLastError());
  return info.hProcess;
}

}  // namespace velutrin::platform::windows
