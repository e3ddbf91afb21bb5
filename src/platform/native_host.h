// The real host of the target system: WebKitGTK windows on Linux, WebView2
// windows on Windows (on the system's web view runtime).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"
#include "platform/page_process_failures.h"
#include "platform/window_placement.h"

namespace velutrin::platform {

struct HostOptions {
  AssetResolver assets;
  bool developer_tools{false};  // never in a release build
  // The program's identifier ("com.velutrin"): names the web view's data
  // folder where the system keeps one per program.
  std::string app_identifier;
  // Windows left blank for good (PageWindowsTrouble), told to the user at
  // most once per kind; called on the UI thread and must not wait. The
  // host only logs them when this is empty.
  std::function<void(PageWindowsTrouble)> tell_page_windows_trouble;
};

// Why this system cannot show page windows (the web view runtime is not
// installed), as the text to tell the user; none when it can. Without page
// windows the host still runs its UI thread, dialogs and exit.
[[nodiscard]] std::optional<std::string> page_windows_unavailable();

// The calling thread becomes the UI thread. Null when the window system
// cannot be reached (no display).
std::unique_ptr<Host> make_native_host(HostOptions options);

// The native window calls for the windows of `host`, which must come from
// make_native_host and outlive the result.
std::unique_ptr<NativeWindows> make_native_windows(Host& host);

}  // namespace velutrin::platform
