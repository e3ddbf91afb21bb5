#include "clipboard_manager/history_window_opener.h"

#include <array>

#include "common/log.h"

namespace velutrin::clipboard_manager {

namespace {
constexpr std::array<Millis, 4> kFocusWaits{Millis(0), Millis(25), Millis(60), Millis(120)};

bool answered_yes(const Result<bool>& answer) { return answer && *answer; }
}  // namespace

HistoryWindowOpener::HistoryWindowOpener(HistoryWindowControls& window, platform::WindowSystem& windows,
                                         HistoryPasteBack& paste_back, Sleeper& sleeper)
    : window_(window), windows_(windows), paste_back_(paste_back), sleeper_(sleeper) {}

void HistoryWindowOpener::show() {
  if (!history_enabled_) return;
  if (window_.deferred_by_capture()) return;
  if (answered_yes(window_.visible()) && answered_yes(window_.focused()) && !answered_yes(window_.minimised())) {
    static_cast<void>(window_.hide());
    return;
  }
  if (const platform::Hwnd front = windows_.foreground_window(); front != 0) paste_back_.remember_paste_target(front);
  if (window_.exists()) {
    // An entry chosen while the focus is still being asked for has hidden
    // the window: asking again would show it over the pasted text.
    const std::uint64_t chosen_before = paste_back_.entries_chosen();
    for (const Millis wait : kFocusWaits) {
      if (wait.count() > 0) sleeper_.sleep_for(wait);
      if (window_.deferred_by_capture()) return;
      if (paste_back_.entries_chosen() != chosen_before) break;
      static_cast<void>(window_.bring_to_front());
      if (answered_yes(window_.focused())) break;
    }
  } else if (auto opened = window_.open(); !opened) {
    log_line("failed to create clipboard history window: " + opened.error());
    return;
  }
  window_.refresh();
}

}  // namespace velutrin::clipboard_manager
