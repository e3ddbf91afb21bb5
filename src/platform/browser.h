// Opening an address in the user's default browser: the system's URL
// handler (ShellExecuteW on Windows, xdg-open on Linux), the address passed
// as one argument and never through a shell. Only http and https addresses
// are opened; callers keep their own allow-lists on top.
#pragma once

#include <string>

#include "common/result.h"

namespace velutrin::platform {

// Starts the browser without waiting for it; the system's error text when
// it cannot be started.
[[nodiscard]] Status open_in_browser(const std::string& url);

// True for "http://" or "https://" followed by something and no control
// character or space anywhere.
[[nodiscard]] inline bool is_openable_web_address(const std::string& url) {
  const bool scheme = (url.starts_with("https://") && url.size() > 8) || (url.starts_with("http://") && url.size() > 7);
  if (!scheme) return false;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace velutrin::platform
