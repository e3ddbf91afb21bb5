#include "platform/system_clipboard.h"

#include "platform/linux/x11_clipboard.h"

namespace velutrin::platform {
namespace {

// X11 has no message that asks a window for its selection, nor a z-order
// request another program must honour: copying falls back to key chords.
class NoWindowMessages final : public ClipboardWindowMessages {
 public:
  bool bring_window_to_top(Hwnd) override { return false; }
  bool send_copy_message(Hwnd, Millis) override { return false; }
};

class X11SystemClipboard final : public SystemClipboard {
 public:
  explicit X11SystemClipboard(std::unique_ptr<linux_x11::X11Clipboard> clipboard)
      : clipboard_(std::move(clipboard)) {}
  Clipboard& clipboard() override { return *clipboard_; }
  ClipboardWindowMessages& window_messages() override { return messages_; }

 private:
  std::unique_ptr<linux_x11::X11Clipboard> clipboard_;
  NoWindowMessages messages_;
};

}  // namespace

Result<std::unique_ptr<SystemClipboard>> open_system_clipboard() {
  auto clipboard = linux_x11::X11Clipboard::create();
  if (!clipboard) return fail(clipboard.error());
  return std::unique_ptr<SystemClipboard>(std::make_unique<X11SystemClipboard>(std::move(*clipboard)));
}

}  // namespace velutrin::platform
