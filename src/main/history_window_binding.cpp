#include "main/history_window_binding.h"

#include "shell/window_labels.h"

namespace velutrin::app {

HistoryWindowBinding::HistoryWindowBinding(shell::WindowShell& windows, std::function<bool()> deferred_by_capture)
    : windows_(windows), deferred_by_capture_(std::move(deferred_by_capture)) {}

void HistoryWindowBinding::note_focus(std::string_view label, bool focused) {
  if (label != shell::labels::history) return;
  focused_ = focused;
}

bool HistoryWindowBinding::exists() { return windows_.host().has_window(shell::labels::history); }

Result<bool> HistoryWindowBinding::visible() { return windows_.host().is_visible(shell::labels::history); }

Result<bool> HistoryWindowBinding::focused() { return focused_.load(); }

Result<bool> HistoryWindowBinding::minimised() { return false; }

Status HistoryWindowBinding::hide() {
  focused_ = false;
  return windows_.hide_app_window(shell::labels::history);
}

Status HistoryWindowBinding::bring_to_front() {
  return windows_.show_and_focus_window(shell::labels::history);
}

Status HistoryWindowBinding::open() { return windows_.open_window_by_label(shell::labels::history); }

bool HistoryWindowBinding::deferred_by_capture() { return deferred_by_capture_ && deferred_by_capture_(); }

void HistoryWindowBinding::refresh() { (void)windows_.host().emit("clipboard-history-refresh", "null"); }

}  // namespace velutrin::app
