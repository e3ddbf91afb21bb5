// The AI correction, the account and the AI editor as the running program
// holds them: one client of the maker's web service, the correction, the
// profile, sign-in, the editor's requests and history, the correction status
// and the Alt+N / Alt+Y flow over the desktop. The account token is read
// from the settings store (which keeps it protected) at every request and
// is never kept here.
#pragma once

#include <filesystem>
#include <functional>

#include "api/account_profile.h"
#include "api/api_commands.h"
#include "api/correction_desktop.h"
#include "api/correction_hotkey.h"
#include "api/correction_status.h"
#include "api/editor_actions.h"
#include "api/editor_history.h"
#include "api/pending_editor_text.h"
#include "api/service_client.h"
#include "api/site_sign_in.h"
#include "api/text_correction.h"
#include "api/usage_recorder.h"
#include "commands/dispatcher.h"
#include "config/settings_store.h"
#include "main/global_hotkey_state.h"

namespace velutrin::app {

struct AiServicePorts {
  platform::HttpClient& http;
  api::ServiceEndpoints endpoints;
  config::SettingsStore& settings;
  api::UsageRecorder& usage;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  std::filesystem::path runtime_folder;
  api::CorrectionDesktop& desktop;
  // The hotkeys' keys as the apply step last published them.
  const PublishedHotkeys& hotkeys;
  // The editor's hand-off store, which the shell fills when it opens the editor.
  api::PendingEditorText& pending_editor_text;
  api::BrowserOpener open_browser;
  api::PageEventSink emit;
  std::function<Result<std::chrono::seconds>(WallTime)> local_utc_offset;
  api::SignInTimings sign_in_timings;
  platform::ConnectionWaiter* connection_waiter{nullptr};
};

class AiService {
 public:
  explicit AiService(AiServicePorts ports);
  ~AiService();
  AiService(const AiService&) = delete;
  AiService& operator=(const AiService&) = delete;

  // An AI hotkey press from the hotkey thread; returns at once.
  bool start_hotkey_action(bool is_alt_n) { return hotkey_flow_.start_ai_hotkey_action(is_alt_n); }
  // What usage statistics runs to learn the signed-in account.
  void refresh_account() const { (void)profiles_.fetch_account_profile(); }
  // Waits for a running hotkey action.
  void stop() { hotkey_flow_.join(); }
  // At quit: a sign-in waiting for the browser ends, and none starts.
  void cancel_waits() const { sign_in_.cancel_waits(); }
  [[nodiscard]] Status register_commands(commands::Dispatcher& dispatcher);

  [[nodiscard]] const api::TextCorrector& corrector() const { return corrector_; }
  [[nodiscard]] api::CorrectionStatusBoard& status() { return status_; }

 private:
  AiServicePorts ports_;
  api::ServiceClient client_;
  api::TextCorrector corrector_;
  api::AccountProfiles profiles_;
  api::SiteSignIn sign_in_;
  api::EditorActions editor_;
  api::EditorHistory history_;
  api::CorrectionStatusBoard status_;
  api::CorrectionHotkeyFlow hotkey_flow_;
};

}  // namespace velutrin::app
