// The system's WebView2 runtime: whether it is there, and the one web view
// environment of the process, whose user-data folder (profile, cache) lives
// under the user's local application data folder.
#pragma once

#include <windows.h>

#include "WebView2.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velutrin::platform::windows {

// What the user is told once when the runtime is missing.
inline constexpr std::string_view webview2_runtime_missing_text =
    "Velutrin's windows need the Microsoft WebView2 Runtime, which is not installed on this PC. Velutrin keeps "
    "running in the background; install the WebView2 Runtime and start Velutrin again to open its windows.";

// What the log says when the runtime's browser process ended each time it
// was started again (the user is told in their own language by the
// program).
inline constexpr std::string_view webview2_keeps_failing_text =
    "Velutrin's windows stopped working: the Microsoft WebView2 Runtime ended each time it was started again. "
    "Velutrin keeps running in the background; start Velutrin again to open its windows, and repair the WebView2 "
    "Runtime if this happens again.";

// The runtime's version, or none when no runtime is installed.
[[nodiscard]] std::optional<std::string> webview2_runtime_version();

// "<local app data>\<app identifier>\WebView2".
[[nodiscard]] Result<std::wstring> webview2_data_folder(std::string_view app_identifier);

// Starts creating the environment; `done` runs later on this (the UI) thread
// with the environment or the failure's text.
using EnvironmentDone = std::function<void(Result<ICoreWebView2Environment*>)>;
Status start_webview2_environment(const std::wstring& data_folder, EnvironmentDone done);

}  // namespace velutrin::platform::windows
