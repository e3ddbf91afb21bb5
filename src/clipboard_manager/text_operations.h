// Copying another program's selection through the clipboard, and the page
// commands that copy and paste text. The selection is copied with Ctrl+C
// (WM_COPY for the messenger, which ignores injected Ctrl+C while its own
// shortcuts are pending), with retries that select everything when nothing
// was selected. Terminals get no key chords at all: Ctrl+C there interrupts
// the user's running command.
#pragma once

#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/selection_clipboard.h"
#include "common/sleeper.h"
#include "input/key_injector.h"
#include "platform/clipboard.h"
#include "platform/window_system.h"

namespace velutrin::clipboard_manager {

class ClipboardTextOperations final : public SelectionClipboard {
 public:
  ClipboardTextOperations(ClipboardGate& gate, platform::Clipboard& clipboard, platform::WindowSystem& windows,
                          platform::ClipboardWindowMessages& messages, input::KeyInjector& injector,
                          Sleeper& sleeper);

  std::unique_lock<std::mutex> lock_operation() override { return gate_.lock_operation(); }
  void suppress_capture(Millis margin) override { gate_.suppress_capture(margin); }
  Result<CapturedSelection> capture_selected_text(platform::Hwnd target) override;
  platform::Hwnd focused_child_window(platform::Hwnd window) override;
  Result<std::optional<std::string>> read_text() override;
  Status write_text(std::string_view text) override;
  Result<platform::ClipboardSnapshot> snapshot() override { return clipboard_.snapshot(); }
  void restore_user_clipboard(const platform::ClipboardSnapshot& saved, std::string_view placed) override;

  // The page commands. trigger_copy_and_get_text copies the selection of
  // the window in front and puts the user's clipboard back before it
  // answers; the other two write without the operation lock, as the
  // clipboard is theirs to change.
  Result<std::string> trigger_copy_and_get_text();
  Status trigger_paste_text(std::string_view text);
  Status copy_text_to_clipboard(std::string_view text);

 private:
  enum class CopyRoute { key_chords, messenger, terminal };
  [[nodiscard]] CopyRoute route_for(platform::Hwnd target);
  Result<SelectedText> run_attempts(platform::Hwnd focus, CopyRoute route);

  ClipboardGate& gate_;
  platform::Clipboard& clipboard_;
  platform::WindowSystem& windows_;
  platform::ClipboardWindowMessages& messages_;
  input::KeyInjector& injector_;
  Sleeper& sleeper_;
};

}  // namespace velutrin::clipboard_manager
