#include "main/clipboard_service.h"

#include "clipboard_manager/clipboard_commands.h"
#include "common/log.h"

namespace velutrin::app {

ClipboardService::ClipboardService(ClipboardServicePorts ports)
    : ports_(std::move(ports)),
      gate_(ports_.clock),
      store_(clipboard_manager::HistoryStoreDeps{ports_.runtime_folder, ports_.clock, ports_.utc_offset,
                                                 ports_.refresh_history}),
      capture_(gate_, ports_.clipboard, store_, ports_.spawner, ports_.sleeper),
      text_operations_(gate_, ports_.clipboard, ports_.windows, ports_.window_messages, ports_.injector,
                       ports_.sleeper),
      paste_back_(gate_, ports_.clipboard, store_, ports_.windows, ports_.injector, ports_.sleeper, ports_.spawner,
                  clipboard_manager::PasteBackPorts{ports_.hide_history_window,
                                                    [track = ports_.track_event] {
                                                      if (track) track("clipboard_paste_sent");
                                                    }}),
      text_paste_(gate_, ports_.clipboard, ports_.windows, ports_.injector, store_, ports_.clock, ports_.sleeper,
                  ports_.paste_timing),
      opener_(ports_.history_window, ports_.windows, paste_back_, ports_.sleeper),
      open_worker_(ports_.spawner, ports_.sleeper, [this] { opener_.show(); }) {}

ClipboardService::~ClipboardService() { stop(); }

Result<OwnedThread> ClipboardService::start() {
  // A history that cannot be prepared or read is kept as it is; the program
  // still copies and pastes.
  if (auto prepared = store_.prepare_folders(); !prepared) {
    log_line("failed to prepare the clipboard history folder: " + prepared.error());
  }
  store_.load();
  if (auto started = open_worker_.start(); !started) return fail(started.error());
  if (auto started = capture_.start(); !started) {
    stop();
    return fail(started.error());
  }
  return owned_service("velutrin-clipboard", [this] {
    stop();
    // What the program put on the clipboard (a cleaned address, a history
    // entry chosen) stays for the user after quit.
    if (auto kept = ports_.clipboard.keep_content_after_exit(Millis(2000)); !kept) {
      log_line("the clipboard content could not be handed over at quit: " + kept.error());
    }
  });
}

void ClipboardService::stop() {
  open_worker_.stop();
  capture_.stop();
  paste_back_.join_paste();
}

void ClipboardService::apply_settings(const config::GeneralConfig& general) {
  capture_.set_history_enabled(general.clipboard_history_enabled);
  capture_.set_url_cleanup({.trim_query = general.clipboard_trim_query, .utm_cleanup = general.clipboard_utm_cleanup});
  opener_.set_history_enabled(general.clipboard_history_enabled);
  text_paste_.apply_settings({general.clipboard_history_enabled, general.voice_restore_clipboard});
}

Status ClipboardService::register_commands(commands::Dispatcher& dispatcher) {
  return clipboard_manager::register_clipboard_commands(dispatcher, text_operations_, paste_back_);
}

}  // namespace velutrin::app
