#include "platform/browser.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/com_apartment.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {

Status open_in_browser(const std::string& url) {
  if (!is_openable_web_address(url)) return fail("only http and https addresses are opened");
  // The address is the file to open, never part of a command line: the
  // system's handler for the http(s) protocol receives it whole.
  const std::wstring wide = windows::to_wide(url);
  // The shell may hand the address to a handler that needs COM on this
  // thread, as the call's documentation asks.
  const windows::ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return fail(windows::win32_error_text(GetLastError()));
  return ok();
}

}  // namespace velutrin::platform
