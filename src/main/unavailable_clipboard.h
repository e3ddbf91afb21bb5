// The clipboard of a session that has none the program can open (no display
// on Linux, a clipboard window Windows refused): every call fails with the
// reason, so the page commands say why and the rest of the program runs.
#pragma once

#include <string>

#include "platform/system_clipboard.h"

namespace velutrin::app {

class UnavailableClipboard final : public platform::SystemClipboard,
                                   public platform::Clipboard,
                                   public platform::ClipboardWindowMessages {
 public:
  explicit UnavailableClipboard(std::string reason) : reason_("the clipboard is not available: " + std::move(reason)) {}

  platform::Clipboard& clipboard() override { return *this; }
  platform::ClipboardWindowMessages& window_messages() override { return *this; }

  std::uint32_t sequence_number() override { return 0; }
  Result<std::optional<std::u16string>> read_text() override { return fail(reason_); }
  Result<platform::ClipboardImage> read_image() override { return fail(reason_); }
  Result<bool> marked_secret() override { return fail(reason_); }
  Status write_text(std::u16string_view) override { return fail(reason_); }
  Status write_image(const platform::RgbaImage&) override { return fail(reason_); }
  Result<platform::ClipboardSnapshot> snapshot() override { return fail(reason_); }
  Status restore(const platform::ClipboardSnapshot&) override { return fail(reason_); }
  Status set_change_listener(std::function<void()>) override { return fail(reason_); }

  bool bring_window_to_top(platform::Hwnd) override { return false; }
  bool send_copy_message(platform::Hwnd, Millis) override { return false; }

 private:
  std::string reason_;
};

}  // namespace velutrin::app
