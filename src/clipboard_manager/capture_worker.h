// The capture pass that feeds the history, and the one worker that runs it:
// woken by the clipboard's change listener, by a poll every 600 ms (some
// programs change the clipboard without the system telling listeners) and
// once 500 ms after the start. A wake-up while a pass runs leaves one pass
// waiting, never more, whatever rate another program rewrites the
// clipboard at; passes are serial and each reads the clipboard afresh, so
// none is lost.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/history_store.h"
#include "clipboard_manager/url_cleanup.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/clipboard.h"

namespace velutrin::clipboard_manager {

inline constexpr Millis kClipboardPollInterval{600};
inline constexpr Millis kStartupPassDelay{500};

class ClipboardCapture {
 public:
  ClipboardCapture(ClipboardGate& gate, platform::Clipboard& clipboard, ClipboardHistoryStore& store,
                   Spawner& spawner, Sleeper& sleeper);
  ~ClipboardCapture();
  ClipboardCapture(const ClipboardCapture&) = delete;
  ClipboardCapture& operator=(const ClipboardCapture&) = delete;

  // The settings' history switch, set by the apply step.
  void set_history_enabled(bool enabled) { history_enabled_ = enabled; }
  [[nodiscard]] bool history_enabled() const { return history_enabled_; }
  // The settings' address clean-up switches, set by the apply step: a copied
  // web address loses its tracking parameters (or its whole query) on the
  // clipboard itself, and the history records the cleaned text.
  void set_url_cleanup(UrlCleanupSwitches switches) { url_cleanup_ = switches; }

  // Registers the change listener and starts the worker.
  [[nodiscard]] Status start();
  // Stops listening and joins the worker.
  void stop();
  // What the listener does: asks for a pass; returns at once.
  void request_pass();

  // One pass, under the operation lock. The text path: switch, deadline,
  // secret mark, address clean-up with its write-back, id, then add when the
  // id is new. The image path notes the
  // id before the switch and the deadline, so an image copied while the
  // history was off is never recorded later.
  void run_pass();

 private:
  void worker_loop();
  // True when the content was judged for good: a later pass over the same
  // clipboard would decide the same.
  bool judge_current_content();

  ClipboardGate& gate_;
  platform::Clipboard& clipboard_;
  ClipboardHistoryStore& store_;
  Spawner& spawner_;
  Sleeper& sleeper_;
  std::atomic<bool> history_enabled_{true};
  // The settings' defaults until the apply step says otherwise.
  std::atomic<UrlCleanupSwitches> url_cleanup_{UrlCleanupSwitches{.trim_query = false, .utm_cleanup = true}};
  std::unique_ptr<WakeSignal> wake_;
  std::atomic<bool> stopping_{false};
  Thread worker_;
  std::optional<std::uint32_t> settled_sequence_;  // under the operation lock
};

}  // namespace velutrin::clipboard_manager
