/*
 * Turns Win32 error codes into UTF-8 text for messages. win32_message() fetches and trims the
 * system's wording, and win32_error_text() adds the number to it.
 */
#include "platform/windows/error_text.h"

#include <windows.h>

#include "platform/windows/wide_string.h"

namespace velutrin::platform::windows {

std::string win32_message(unsigned long code) {
  // The wide call: the narrow one answers in the ANSI code page.
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address through the pointer, hence the
  // cast. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed for
  // them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) {
    std::wstring_view message(buffer, length);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' ||
                                message.back() == L'.')) {
      message.remove_suffix(1);
    }
    text = from_wide(message);
  }
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

std::string win32_error_text(unsigned long code) {
  const std::string message = win32_message(code);
  return (message.empty() ? "" : message + " ") + "(error " + std::to_string(code) + ")";
}

}  // namespace velutrin::platform::windows
