// The services that work on the user's desktop beside the keyboard path:
// the clipboard (history, copies and pastes) and the AI correction, account
// and editor, bound to each other, to the shell's windows and to the
// session. The composition root builds one; tests build the same over the
// simulated session, a fake host and loopback peers.
//
// Members are declared in the order they are used: the AI hotkey flow, which
// works through the clipboard, is destroyed (and joined) before it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "commands/command_table.h"
#include "main/ai_service.h"
#include "main/clipboard_service.h"
#include "main/correction_desktop_binding.h"
#include "main/history_window_binding.h"
#include "platform/system_clipboard.h"
#include "shell/indicator_windows.h"

namespace velutrin::app {

struct DesktopServicesPorts {
  std::filesystem::path runtime_folder;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  platform::SystemClipboard& clipboard;
  platform::WindowSystem& windows;
  // An injector whose waits run on `clock` and `sleeper`.
  input::KeyInjector& keys;
  shell::WindowShell& shell;
  // The capture orb an AI hotkey action shows while it works.
  shell::IndicatorWindows& indicators;
  config::SettingsStore& settings;
  const PublishedHotkeys& hotkeys;
  platform::HttpClient& http;
  api::ServiceEndpoints endpoints;
  api::UsageRecorder& usage;
  std::function<void(std::string_view event)> track_event;
  // While a region capture runs: notes the window to open after it, true.
  std::function<bool(std::string_view label)> deferred_by_capture;
  api::BrowserOpener open_browser;
  std::function<Result<std::chrono::seconds>(WallTime)> local_utc_offset;
  api::SignInTimings sign_in_timings;
  // The one thread that waits for the browser's return from a sign-in.
  platform::ConnectionWaiter* connection_waiter{nullptr};
};

class DesktopServices {
 public:
  explicit DesktopServices(DesktopServicesPorts ports);
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  [[nodiscard]] ClipboardService& clipboard() { return clipboard_; }
  [[nodiscard]] AiService& ai() { return ai_; }
  // What the correction hotkeys do on the desktop.
  [[nodiscard]] api::CorrectionDesktop& correction_desktop() { return correction_desktop_; }
  [[nodiscard]] HistoryWindowBinding& history_window() { return history_window_; }

  [[nodiscard]] commands::CommandRegistration clipboard_commands() {
    return [this](commands::Dispatcher& dispatcher) { return clipboard_.register_commands(dispatcher); };
  }
  [[nodiscard]] commands::CommandRegistration ai_commands() {
    return [this](commands::Dispatcher& dispatcher) { return ai_.register_commands(dispatcher); };
  }

 private:
  HistoryWindowBinding history_window_;
  ClipboardService clipboard_;
  CorrectionDesktopBinding correction_desktop_;
  AiService ai_;
};

}  // namespace velutrin::app
