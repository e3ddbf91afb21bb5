// Opening the history window from its hotkey: a second press while it is in
// front hides it; otherwise the window in front is remembered as the paste
// target and the history window is brought forward (with a few retries, as
// the system may refuse the focus to a program that is not in front) or
// created, and the pages are told to reload the list.
#pragma once

#include <atomic>
#include <functional>

#include "clipboard_manager/history_paste_back.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "platform/window_system.h"

namespace velutrin::clipboard_manager {

// The history window as the shell sees it ("history" label).
class HistoryWindowControls {
 public:
  virtual ~HistoryWindowControls() = default;
  [[nodiscard]] virtual bool exists() = 0;
  virtual Result<bool> visible() = 0;
  virtual Result<bool> focused() = 0;
  virtual Result<bool> minimised() = 0;
  virtual Status hide() = 0;
  // Shows, restores and focuses it, on the UI thread.
  virtual Status bring_to_front() = 0;
  virtual Status open() = 0;
  // A region capture is running: the request is noted for after it and
  // taken (true), or there is none (false).
  virtual bool deferred_by_capture() = 0;
  // "clipboard-history-refresh" to the pages.
  virtual void refresh() = 0;
};

class HistoryWindowOpener {
 public:
  HistoryWindowOpener(HistoryWindowControls& window, platform::WindowSystem& windows, HistoryPasteBack& paste_back,
                      Sleeper& sleeper);

  void set_history_enabled(bool enabled) { history_enabled_ = enabled; }
  void show();

 private:
  HistoryWindowControls& window_;
  platform::WindowSystem& windows_;
  HistoryPasteBack& paste_back_;
  Sleeper& sleeper_;
  std::atomic<bool> history_enabled_{true};
};

}  // namespace velutrin::clipboard_manager
