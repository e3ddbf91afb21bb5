#include "platform/system_clipboard.h"

#include "platform/windows/windows_clipboard.h"

namespace velutrin::platform {
namespace {

// The clipboard window serves both: it owns what the program writes and
// sends WM_COPY and the z-order requests.
class Win32SystemClipboard final : public SystemClipboard {
 public:
  explicit Win32SystemClipboard(std::unique_ptr<windows::WindowsClipboard> clipboard)
      : clipboard_(std::move(clipboard)) {}
  Clipboard& clipboard() override { return *clipboard_; }
  ClipboardWindowMessages& window_messages() override { return *clipboard_; }

 private:
  std::unique_ptr<windows::WindowsClipboard> clipboard_;
};

}  // namespace

Result<std::unique_ptr<SystemClipboard>> open_system_clipboard() {
  auto clipboard = windows::WindowsClipboard::create();
  if (!clipboard) return fail(clipboard.error());
  return std::unique_ptr<SystemClipboard>(std::make_unique<Win32SystemClipboard>(std::move(*clipboard)));
}

}  // namespace velutrin::platform
