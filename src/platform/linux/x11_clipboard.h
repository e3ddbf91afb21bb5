// The clipboard on X11: the CLIPBOARD selection, served and read by a thread
// of its own with its own display connection and an unmapped window, so no
// toolkit loop is needed and a slow owner never blocks the user interface.
// Owner changes arrive through XFixes, the program's own writes included.
// Every conversion is bounded: about a second for the list of targets and
// per transfer step, a time for the whole transfer and a byte cap, so an
// owner that never answers, or answers for ever, makes a read fail, never
// hang.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "platform/clipboard.h"

namespace velutrin::platform::linux_x11 {

struct X11ClipboardLimits {
  // For the owner's list of targets and for each step of a transfer in
  // increments; the content itself, which an owner may make only when
  // asked, may take the whole transfer's time to come.
  Millis conversion_timeout{1000};
  Millis transfer_timeout{30000};
  std::size_t max_transfer_bytes{max_clipboard_transfer_bytes};
  // Content larger than this is sent in increments (INCR).
  std::size_t incremental_above{1U << 20U};
};

class X11Clipboard final : public Clipboard {
 public:
  // Opens its own connection to `display_name` (the DISPLAY variable when
  // empty) and starts the service thread.
  static Result<std::unique_ptr<X11Clipboard>> create(const std::string& display_name = {},
                                                      X11ClipboardLimits limits = {});
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  std::uint32_t sequence_number() override;
  Result<std::optional<std::u16string>> read_text() override;
  Result<ClipboardImage> read_image() override;
  Result<bool> marked_secret() override;
  Status write_text(std::u16string_view text) override;
  Status write_image(const RgbaImage& image) override;
  Result<ClipboardSnapshot> snapshot() override;
  Status restore(const ClipboardSnapshot& snapshot) override;
  Status set_change_listener(std::function<void()> on_change) override;
  std::uint64_t served_requests() override;
  Status keep_content_after_exit(Millis timeout) override;
  void cancel_reads() override;

  struct Service;

 private:
  explicit X11Clipboard(std::unique_ptr<Service> service);
  std::unique_ptr<Service> service_;
};

}  // namespace velutrin::platform::linux_x11
