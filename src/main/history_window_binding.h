// The history window ("history") as the clipboard's hotkey opener sees it,
// over the shell's windows. Whether it has the focus comes from the host's
// focus events, which every host reports, rather than from the system's
// foreground window, which on Linux belongs to another session.
#pragma once

#include <atomic>
#include <functional>
#include <string_view>

#include "clipboard_manager/history_window_opener.h"
#include "shell/window_shell.h"

namespace velutrin::app {

class HistoryWindowBinding final : public clipboard_manager::HistoryWindowControls {
 public:
  // `deferred_by_capture`: while a region capture runs, notes the opening for
  // after it and answers true.
  HistoryWindowBinding(shell::WindowShell& windows, std::function<bool()> deferred_by_capture);

  // From the host's window events.
  void note_focus(std::string_view label, bool focused);

  bool exists() override;
  Result<bool> visible() override;
  Result<bool> focused() override;
  // A minimised window loses the focus, so a focused one is never
  // minimised: the focus record answers both.
  Result<bool> minimised() override;
  Status hide() override;
  Status bring_to_front() override;
  Status open() override;
  bool deferred_by_capture() override;
  void refresh() override;

 private:
  shell::WindowShell& windows_;
  std::function<bool()> deferred_by_capture_;
  std::atomic<bool> focused_{false};
};

}  // namespace velutrin::app
