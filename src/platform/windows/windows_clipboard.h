// The Win32 clipboard. A thread of its own runs a message-only window that
// owns what the program puts on the clipboard (SetClipboardData needs an
// owner) and receives WM_CLIPBOARDUPDATE through AddClipboardFormatListener.
#pragma once

#include <memory>

#include "common/result.h"
#include "platform/clipboard.h"

namespace velutrin::platform::windows {

class WindowsClipboard final : public Clipboard, public ClipboardWindowMessages {
 public:
  // Starts the window's thread; fails when the window cannot be made.
  static Result<std::unique_ptr<WindowsClipboard>> create();
  ~WindowsClipboard() override;
  WindowsClipboard(const WindowsClipboard&) = delete;
  WindowsClipboard& operator=(const WindowsClipboard&) = delete;

  std::uint32_t sequence_number() override;
  Result<std::optional<std::u16string>> read_text() override;
  Result<ClipboardImage> read_image() override;
  Result<bool> marked_secret() override;
  Status write_text(std::u16string_view text) override;
  Status write_image(const RgbaImage& image) override;
  Result<ClipboardSnapshot> snapshot() override;
  Status restore(const ClipboardSnapshot& snapshot) override;
  Status set_change_listener(std::function<void()> on_change) override;

  bool bring_window_to_top(Hwnd window) override;
  bool send_copy_message(Hwnd window, Millis timeout) override;

  struct Impl;

 private:
  explicit WindowsClipboard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velutrin::platform::windows
