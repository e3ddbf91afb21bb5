// The real host of the target system: WebKitGTK windows on Linux; on Windows
// the UI thread, dialogs and exit (page windows need the web view runtime,
// which this build does not include).
#pragma once

#include <memory>

#include "platform/host.h"
#include "platform/window_placement.h"

namespace velutrin::platform {

struct HostOptions {
  AssetResolver assets;
  bool developer_tools{false};  // never in a release build
};

// The calling thread becomes the UI thread. Null when the window system
// cannot be reached (no display).
std::unique_ptr<Host> make_native_host(HostOptions options);

// The native window calls for the windows of `host`, which must come from
// make_native_host and outlive the result.
std::unique_ptr<NativeWindows> make_native_windows(Host& host);

}  // namespace velutrin::platform
