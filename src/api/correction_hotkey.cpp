#include "api/correction_hotkey.h"

#include <optional>

#include "api/account_token.h"
#include "api/text_cleanup.h"
#include "common/json_write.h"

namespace velutrin::api {
namespace {

// Gives the user's clipboard back, every format of it, when the operation
// ends: only when both are known and the clipboard still holds what we left
// there, so content someone else put there is never overwritten.
class ClipboardRestoreGuard {
 public:
  explicit ClipboardRestoreGuard(CorrectionDesktop& desktop) : desktop_(desktop) {}
  ClipboardRestoreGuard(const ClipboardRestoreGuard&) = delete;
  ClipboardRestoreGuard& operator=(const ClipboardRestoreGuard&) = delete;
  ~ClipboardRestoreGuard() {
    try {
      if (!saved || !placed) return;
      desktop_.restore_user_clipboard(*saved, *placed);
    } catch (...) {
      // Giving the clipboard back is best effort; the lock must still be released.
    }
  }

  std::optional<platform::ClipboardSnapshot> saved;
  std::optional<std::string> placed;

 private:
  CorrectionDesktop& desktop_;
};

}  // namespace

CorrectionHotkeyFlow::~CorrectionHotkeyFlow() { join(); }

void CorrectionHotkeyFlow::join() {
  const std::lock_guard lock(worker_mutex_);
  worker_.join();
}

bool CorrectionHotkeyFlow::start_ai_hotkey_action(bool is_alt_n) {
  if (!ports_.status.try_begin_action()) return false;
  const platform::Hwnd target = ports_.desktop.foreground_window();
  if (is_alt_n) {
    ports_.status.init_emitter(ports_.emit);
    ports_.status.set("waiting_release");
  }
  const std::lock_guard lock(worker_mutex_);
  worker_.join();  // the previous worker has cleared the flag: it is at its end
  auto started = ports_.spawner.spawn(ThreadOptions{}, [this, target, is_alt_n] {
    run_ai_hotkey_action(target, is_alt_n);
  });
  if (!started) {
    ports_.status.finish(is_alt_n);
    return false;
  }
  worker_ = std::move(*started);
  return true;
}

void CorrectionHotkeyFlow::run_ai_hotkey_action(platform::Hwnd target, bool is_alt_n) noexcept {
  // Whatever way the worker ends, the status is closed and the next press
  // is accepted, after the message box and the error event.
  struct Finish {
    CorrectionStatusBoard& status;
    bool is_alt_n;
    ~Finish() { status.finish(is_alt_n); }
  } finish{ports_.status, is_alt_n};
  try {
    (void)run_action(target, is_alt_n);
  } catch (...) {
    try {
      ports_.desktop.hide_capture_indicator();
    } catch (...) {
    }
  }
}

Status CorrectionHotkeyFlow::run_action(platform::Hwnd target, bool is_alt_n) {
  const std::string_view error_event = is_alt_n ? "hotkey-alt-n-error" : "hotkey-alt-y-error";
  // Alt+Y's failure is told where its text would have gone: the editor comes
  // up with it, open before or not. Alt+N's is told by its status.
  const auto emit_error = [&](const std::string& text) {
    if (!is_alt_n) ports_.desktop.open_failure_in_editor(text);
    if (ports_.emit) ports_.emit(error_event, json_string_literal(text));
  };
  const auto key = is_alt_n ? ports_.keys.alt_n : ports_.keys.alt_y;
  if (!ports_.desktop.wait_for_hotkey_release(key ? key() : platform::VirtualKey{0})) {
    emit_error("Hotkey release timed out");
    if (is_alt_n) ports_.status.set("release_timeout");
    return fail("Hotkey release timed out");
  }
  ports_.desktop.show_capture_indicator();
  Status outcome;
  try {
    if (is_alt_n) {
      auto pasted = correct_selection_in_place(target);
      if (pasted) {
        ports_.status.set(*pasted ? "paste_sent" : "unchanged");
      } else {
        outcome = fail(std::move(pasted.error()));
      }
    } else {
      Result<CapturedSelection> captured = fail("");
      {
        // The selection goes to the editor, not to the clipboard: the user's
        // clipboard is given back as after every copy the program makes.
        const auto lock = ports_.desktop.lock_clipboard_operation();
        captured = ports_.desktop.capture_selected_text(target);
        if (captured) ports_.desktop.restore_user_clipboard(captured->user_clipboard, captured->text);
      }
      if (captured) {
        ports_.desktop.open_text_in_editor(captured->text);
      } else {
        outcome = fail(std::move(captured.error()));
      }
    }
  } catch (...) {
    ports_.desktop.hide_capture_indicator();
    throw;
  }
  ports_.desktop.hide_capture_indicator();
  if (!outcome) {
    const std::string& error = outcome.error();
    if (is_alt_n) {
      ports_.status.set(classify_correction_failure(error));
      if (is_account_error(error)) ports_.desktop.show_account_required_box(error);
    }
    emit_error(error);
  }
  return outcome;
}

Result<bool> CorrectionHotkeyFlow::correct_selection_in_place(platform::Hwnd target) {
  CorrectionDesktop& desktop = ports_.desktop;
  ports_.status.set("capturing");
  // The guard is declared after the lock, so it gives the clipboard back
  // before the lock is released: no capture pass or history paste slips in.
  const auto lock = desktop.lock_clipboard_operation();
  ClipboardRestoreGuard guard(desktop);
  const platform::Hwnd focused = desktop.focused_control(target);

  auto captured = desktop.capture_selected_text(target);
  if (!captured) return fail(std::move(captured.error()));
  guard.saved = std::move(captured->user_clipboard);
  guard.placed = captured->text;
  if (is_blank(captured->text)) return fail("Failed to capture selected text");

  ports_.status.set("checking");
  auto corrected = ports_.correct_text(captured->text);
  if (!corrected) return fail(std::move(corrected.error()));
  // Byte for byte: line endings are not normalised.
  if (*corrected == captured->text) return false;

  if (target == 0 || !desktop.window_exists(target)) return fail("The correction target window was closed");
  if (desktop.focused_control(target) != focused) {
    return fail("The correction target field changed; text was not replaced");
  }
  desktop.suppress_clipboard_capture(kSuppressBeforeCorrectedText);
  // Someone copied while the correction ran: that newer content is given
  // back. When it cannot be kept, it is not overwritten either, nor when the
  // clipboard cannot be read to tell: a failed read is not a newer copy.
  const auto current = desktop.read_clipboard_text();
  if (!current) return fail(platform::clipboard_not_kept_error(current.error()));
  if (*current != guard.placed) {
    auto newer = desktop.snapshot_clipboard();
    if (!newer) return fail(platform::clipboard_not_kept_error(newer.error()));
    guard.saved = std::move(*newer);
  }
  if (auto written = desktop.write_clipboard_text(*corrected); !written) return fail(std::move(written.error()));
  guard.placed = *corrected;

  if (desktop.window_exists(target)) {
    desktop.set_foreground_window(target);
    ports_.sleeper.sleep_for(kWaitAfterFocus);
  }
  if (desktop.foreground_window() != target) return fail("Could not focus the correction target window");
  if (desktop.focused_control(target) != focused) {
    return fail("The correction target field changed; text was not replaced");
  }
  if (captured->select_all_used) {
    desktop.send_ctrl_a();
    ports_.sleeper.sleep_for(kWaitAfterSelectAll);
  }
  ports_.status.set("pasting");
  desktop.send_ctrl_v();
  ports_.sleeper.sleep_for(kWaitAfterPaste);
  return true;
}

}  // namespace velutrin::api
