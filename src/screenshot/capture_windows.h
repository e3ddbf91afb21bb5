// The program's own windows while a region capture runs: they must neither
// show on the frozen desktop nor cover the overlay. They are hidden when a
// capture starts and come back without taking the focus when it ends;
// windows something asks to open meanwhile are held back and shown after
// it. The history window and the auxiliary windows stay hidden for good.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "common/spawner.h"
#include "platform/host.h"
#include "platform/own_windows.h"
#include "screenshot/owned_threads.h"

namespace velutrin::screenshot {

// False for the history window and the auxiliary windows (bridges,
// indicators, the overlay): they are not brought back after a capture.
[[nodiscard]] bool is_capture_restorable_label(std::string_view label);

struct CaptureWindowPorts {
  platform::Host& host;
  platform::OwnWindows& own;
  Spawner& spawner;
  // The shell's opener for a window that did not exist when the capture
  // ended; its result is not needed.
  std::function<void(std::string_view label)> open_window_by_label;
  // How long the capture waits for the UI thread to carry out its hide
  // requests.
  Millis ui_wait{3000};
};

class CaptureWindows {
 public:
  // `active_capture_id` is the running capture's id, 0 when none runs; the
  // capture owns and writes it.
  CaptureWindows(CaptureWindowPorts ports, const std::atomic<std::uint64_t>& active_capture_id)
      : ports_(std::move(ports)), active_capture_id_(active_capture_id), openers_(ports_.spawner) {}
  CaptureWindows(const CaptureWindows&) = delete;
  CaptureWindows& operator=(const CaptureWindows&) = delete;

  // Hides the history and auxiliary windows through the host, waits until
  // the UI thread has done so, then hides every other visible window of the
  // process and remembers it. "Window preparation timed out" when the UI
  // thread does not answer in time.
  Status hide_for_capture();
  // Every opener calls this first: true while a capture runs, and the
  // caller then does nothing; a restorable label is opened after the
  // capture.
  bool note_window_opened_during_capture(std::string_view label);
  // Brings back what the capture hid and what was asked for meanwhile,
  // without taking the focus.
  void restore();
  // The editor shows and focuses itself after a hand-off, so the restore
  // must not show it again without activation.
  void forget(platform::NativeHandle window);
  // A UI-thread show routine calls this right after
  // note_window_opened_during_capture answered false: a window opened late
  // after the capture is shown without activation (true) instead of being
  // focused.
  bool reshow_deferred(std::string_view label);

 private:
  struct Hidden {
    platform::NativeHandle handle;
    bool minimised{false};
  };
  void open_after_capture(const std::string& label);

  CaptureWindowPorts ports_;
  const std::atomic<std::uint64_t>& active_capture_id_;
  // Each list has its own lock, and no two are held at once.
  std::mutex hidden_mutex_;
  std::vector<Hidden> hidden_;
  std::mutex opened_mutex_;
  std::vector<std::string> opened_during_capture_;
  std::mutex deferred_mutex_;
  std::set<std::string, std::less<>> deferred_;
  OwnedThreads openers_;  // last: joined before the lists go
};

}  // namespace velutrin::screenshot
