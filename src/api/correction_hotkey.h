// The Alt+N and Alt+Y actions on the selection of another application:
// Alt+N corrects it in place and gives the user's clipboard back; Alt+Y
// copies it into the AI editor. One action at a time, on its own worker.
#pragma once

#include <functional>
#include <mutex>

#include "api/correction_desktop.h"
#include "api/correction_status.h"
#include "api/page_events.h"
#include "api/text_correction.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"

namespace velutrin::api {

inline constexpr Millis kSuppressBeforeCorrectedText{1200};
inline constexpr Millis kWaitAfterFocus{70};
inline constexpr Millis kWaitAfterSelectAll{70};
inline constexpr Millis kWaitAfterPaste{800};

// The key codes of the two hotkeys' keys, as the hotkey registration keeps them.
struct AiHotkeyKeys {
  std::function<platform::VirtualKey()> alt_n;
  std::function<platform::VirtualKey()> alt_y;
};

class CorrectionHotkeyFlow {
 public:
  struct Ports {
    CorrectionDesktop& desktop;
    std::function<Result<std::string>(std::string_view)> correct_text;
    CorrectionStatusBoard& status;
    PageEventSink emit;
    Sleeper& sleeper;
    Spawner& spawner;
    AiHotkeyKeys keys;
  };
  explicit CorrectionHotkeyFlow(Ports ports) : ports_(std::move(ports)) {}
  ~CorrectionHotkeyFlow();
  CorrectionHotkeyFlow(const CorrectionHotkeyFlow&) = delete;
  CorrectionHotkeyFlow& operator=(const CorrectionHotkeyFlow&) = delete;

  // A hotkey press: ignored while an action runs; otherwise takes the
  // foreground window as the target and starts the worker. False when the
  // press was ignored or the worker could not start.
  bool start_ai_hotkey_action(bool is_alt_n);

  // The worker's body (public for tests that run it on their own thread).
  void run_ai_hotkey_action(platform::Hwnd target, bool is_alt_n) noexcept;

  // true when pasted, false when the correction equalled the selection.
  [[nodiscard]] Result<bool> correct_selection_in_place(platform::Hwnd target);

  // Waits for the running worker, if any.
  void join();

 private:
  [[nodiscard]] Status run_action(platform::Hwnd target, bool is_alt_n);

  Ports ports_;
  std::mutex worker_mutex_;
  Thread worker_;
};

}  // namespace velutrin::api
