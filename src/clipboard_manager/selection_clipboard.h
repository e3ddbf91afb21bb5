// The clipboard operations that the AI hotkeys and the page commands build
// on: copy the selection of another program, write and read text, and give
// the user's clipboard back afterwards. An interface, so the AI flows can be
// tested against a fake.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "platform/clipboard.h"
#include "platform/input_types.h"

namespace velutrin::clipboard_manager {

struct SelectedText {
  std::string text;             // exactly as read, not trimmed
  bool used_select_all{false};  // the program pressed Ctrl+A to get it
  friend bool operator==(const SelectedText&, const SelectedText&) = default;
};

// A successful capture: the selection, and every format the user's
// clipboard held before the capture emptied it.
struct CapturedSelection {
  SelectedText selection;
  platform::ClipboardSnapshot user_clipboard;
};

class SelectionClipboard {
 public:
  virtual ~SelectionClipboard() = default;

  // The operation lock every clipboard user holds while it works.
  [[nodiscard]] virtual std::unique_lock<std::mutex> lock_operation() = 0;
  // Keeps the history from recording what the program writes next.
  virtual void suppress_capture(Millis margin) = 0;

  // Copies the selection of `target` (the caller holds the operation lock).
  // When the user's clipboard cannot be kept, nothing is copied and the
  // error says so (clipboard_not_kept_error). On an error the user's
  // clipboard has already been put back; on success
  // the selection is on the clipboard and the caller gives the user's
  // clipboard back with restore_user_clipboard when it is done.
  virtual Result<CapturedSelection> capture_selected_text(platform::Hwnd target) = 0;
  // The control with the keyboard focus in the thread of `window`, or the
  // window itself.
  [[nodiscard]] virtual platform::Hwnd focused_child_window(platform::Hwnd window) = 0;

  // The clipboard's text as UTF-8; nothing when it holds none.
  virtual Result<std::optional<std::string>> read_text() = 0;
  virtual Status write_text(std::string_view text) = 0;
  // Every format the clipboard holds; an error when some of it cannot be
  // kept, and then it must not be overwritten.
  virtual Result<platform::ClipboardSnapshot> snapshot() = 0;
  // Gives the user's clipboard back, but only while the clipboard still
  // holds `placed`, the text the program itself left there: what another
  // program put there since is not overwritten. Failures are ignored.
  virtual void restore_user_clipboard(const platform::ClipboardSnapshot& saved, std::string_view placed) = 0;
};

}  // namespace velutrin::clipboard_manager
