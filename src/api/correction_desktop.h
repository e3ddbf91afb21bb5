// What the correction hotkeys need of the desktop: the selection, the
// clipboard under its one operation lock, the target window and its focused
// field, the chords, the key release, the capture indicator, the account
// message box and the editor hand-off. The composition root binds it to the
// clipboard operations, the input primitives and the shell; tests bind it to
// the simulated session.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "platform/clipboard.h"
#include "platform/input_types.h"

namespace velutrin::api {

struct CapturedSelection {
  std::string text;
  bool select_all_used{false};  // captured only after selecting everything
  // Every format the user's clipboard held before the copy emptied it.
  platform::ClipboardSnapshot user_clipboard;
};

class CorrectionDesktop {
 public:
  virtual ~CorrectionDesktop() = default;

  // The lock every multi-step use of the clipboard holds.
  [[nodiscard]] virtual std::unique_lock<std::mutex> lock_clipboard_operation() = 0;
  // The clipboard's text; nothing when it holds no text, an error when it
  // cannot be read (held by another program even after a few tries): then
  // whether someone copied meanwhile cannot be told.
  [[nodiscard]] virtual Result<std::optional<std::string>> read_clipboard_text() = 0;
  [[nodiscard]] virtual Status write_clipboard_text(const std::string& text) = 0;
  // Every format the clipboard holds, to be given back; an error when some
  // of it cannot be kept, and then the clipboard must not be overwritten.
  [[nodiscard]] virtual Result<platform::ClipboardSnapshot> snapshot_clipboard() = 0;
  // Gives `saved` back, only while the clipboard still holds `placed`, the
  // text the program left there: what someone else put there since stays.
  // Keeps the history from recording the restore. Failures are ignored.
  virtual void restore_user_clipboard(const platform::ClipboardSnapshot& saved, std::string_view placed) = 0;
  // Keeps the clipboard history from recording changes until now + `duration`
  // (only ever raised).
  virtual void suppress_clipboard_capture(Millis duration) = 0;
  // Copies the selection of `target` through the clipboard, leaving it there,
  // with the user's clipboard as it was before. The caller holds the
  // clipboard-operation lock. On an error the user's clipboard is as it was;
  // when it could not be kept, nothing was copied and the error says so.
  [[nodiscard]] virtual Result<CapturedSelection> capture_selected_text(platform::Hwnd target) = 0;

  [[nodiscard]] virtual platform::Hwnd foreground_window() = 0;
  [[nodiscard]] virtual bool window_exists(platform::Hwnd window) = 0;
  // The focus window of the target's GUI thread, or the target itself.
  [[nodiscard]] virtual platform::Hwnd focused_control(platform::Hwnd target) = 0;
  virtual void set_foreground_window(platform::Hwnd window) = 0;
  virtual void send_ctrl_a() = 0;
  virtual void send_ctrl_v() = 0;

  // Waits until Alt, Ctrl, Shift, the Windows keys and `key` are up; false
  // after about 3 s.
  [[nodiscard]] virtual bool wait_for_hotkey_release(platform::VirtualKey key) = 0;
  virtual void show_capture_indicator() = 0;
  virtual void hide_capture_indicator() = 0;
  // Modal; returns when the user closes it.
  virtual void show_account_required_box(std::string_view text) = 0;
  virtual void open_text_in_editor(const std::string& text) = 0;
  // Brings the editor up with why Alt+Y brought no text.
  virtual void open_failure_in_editor(const std::string& error) = 0;
};

}  // namespace velutrin::api
