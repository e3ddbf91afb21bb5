// The session's clipboard as the program uses it: the clipboard itself and
// the window messages the copy of another program's selection sends. Linux
// serves the clipboard from X11 and has no window messages to send; Windows
// serves both from its clipboard window.
#pragma once

#include <memory>

#include "common/result.h"
#include "platform/clipboard.h"

namespace velutrin::platform {

class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  [[nodiscard]] virtual Clipboard& clipboard() = 0;
  [[nodiscard]] virtual ClipboardWindowMessages& window_messages() = 0;
};

// Opens the session's clipboard (its own thread and, on X11, its own display
// connection); fails when the session has none.
[[nodiscard]] Result<std::unique_ptr<SystemClipboard>> open_system_clipboard();

}  // namespace velutrin::platform
