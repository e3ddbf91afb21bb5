// The program's clipboard path for the browser tests, on the X display named
// by DISPLAY: the clipboard service as the program builds it (capture worker,
// history file on a scratch folder, paste-back with XTest), the real history
// window opener over the shell, and a text window of another client to paste
// into. Test commands copy a text or an image as another program would, open
// that editor and the history window, and read what the editor received.
#pragma once

#include <memory>

#include "commands/dispatcher.h"
#include "common/result.h"
#include "shell/window_shell.h"

namespace velutrin::testing {

class ClipboardBackEnd {
 public:
  // Fails when there is no X display. With `history_unreadable` the history
  // file holds one saved entry and cannot be read at the start (see
  // blocked_file.h); `e2e_unblock_clipboard_file` gives it back.
  static Result<std::unique_ptr<ClipboardBackEnd>> start(shell::WindowShell& windows, bool history_unreadable = false);
  ~ClipboardBackEnd();
  ClipboardBackEnd(const ClipboardBackEnd&) = delete;
  ClipboardBackEnd& operator=(const ClipboardBackEnd&) = delete;

  // The pages' clipboard commands and the tests' own (`e2e_copy_text`,
  // `e2e_copy_image`, `e2e_open_editor`, `e2e_open_history`, `e2e_editor_text`).
  [[nodiscard]] Status add_commands(commands::Dispatcher& dispatcher);

 private:
  struct Parts;
  explicit ClipboardBackEnd(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace velutrin::testing
