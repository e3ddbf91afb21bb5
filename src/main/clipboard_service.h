// The clipboard as the running program holds it: the shared operation lock,
// the history with its capture worker, the text operations of the pages and
// the AI hotkeys, paste-back from the history window, dictation's text paste
// and the history hotkey's opener. Built once by the composition root over
// the session's clipboard, windows and key injector; its workers start at
// set-up and are joined at quit before the ports they use go.
#pragma once

#include <filesystem>
#include <functional>

#include "clipboard_manager/capture_worker.h"
#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/history_open_worker.h"
#include "clipboard_manager/history_paste_back.h"
#include "clipboard_manager/history_store.h"
#include "clipboard_manager/history_window_opener.h"
#include "clipboard_manager/text_operations.h"
#include "clipboard_manager/text_paste.h"
#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "input/key_injector.h"
#include "main/owned_threads.h"
#include "platform/clipboard.h"
#include "platform/window_system.h"

namespace velutrin::app {

struct ClipboardServicePorts {
  std::filesystem::path runtime_folder;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  platform::Clipboard& clipboard;
  platform::ClipboardWindowMessages& window_messages;
  platform::WindowSystem& windows;
  input::KeyInjector& injector;
  clipboard_manager::HistoryWindowControls& history_window;
  // The local time zone's offset at a moment, for the entries' stamps.
  std::function<std::chrono::seconds(WallTime)> utc_offset;
  // "clipboard-history-refresh" to the pages.
  std::function<void()> refresh_history;
  std::function<Status()> hide_history_window;
  std::function<void(std::string_view event)> track_event;
  clipboard_manager::TextPasteTiming paste_timing;
};

class ClipboardService {
 public:
  explicit ClipboardService(ClipboardServicePorts ports);
  ~ClipboardService();
  ClipboardService(const ClipboardService&) = delete;
  ClipboardService& operator=(const ClipboardService&) = delete;

  // The set-up step: reads the history, starts the capture worker and the
  // history opener. The returned entry stops and joins both at quit.
  [[nodiscard]] Result<OwnedThread> start();
  // Joins every worker; a second call finds nothing running.
  void stop();

  // The apply step's part: the history switch and dictation's paste.
  void apply_settings(const config::GeneralConfig& general);

  // The history hotkey: safe inside the keyboard hook's callback (no wait,
  // no allocation); the window opens on the opener's worker.
  void request_history_window() { open_worker_.request(); }

  // The pages' clipboard commands.
  [[nodiscard]] Status register_commands(commands::Dispatcher& dispatcher);

  [[nodiscard]] clipboard_manager::ClipboardGate& gate() { return gate_; }
  [[nodiscard]] clipboard_manager::ClipboardTextOperations& text_operations() { return text_operations_; }
  [[nodiscard]] clipboard_manager::TextPaste& text_paste() { return text_paste_; }
  [[nodiscard]] clipboard_manager::ClipboardHistoryStore& history() { return store_; }

 private:
  ClipboardServicePorts ports_;
  clipboard_manager::ClipboardGate gate_;
  clipboard_manager::ClipboardHistoryStore store_;
  clipboard_manager::ClipboardCapture capture_;
  clipboard_manager::ClipboardTextOperations text_operations_;
  clipboard_manager::HistoryPasteBack paste_back_;
  clipboard_manager::TextPaste text_paste_;
  clipboard_manager::HistoryWindowOpener opener_;
  clipboard_manager::HistoryOpenWorker open_worker_;
};

}  // namespace velutrin::app
