// The system clipboard, with Windows meaning: every call opens the clipboard,
// does its work and closes it again (OpenClipboard ... CloseClipboard), so a
// call that finds the clipboard held by another program fails instead of
// waiting. Text is CF_UNICODETEXT; an image is offered as PNG and as a
// device-independent bitmap and read from whichever is there. On X11 the same
// calls are served by a selection service on a thread of its own (CLIPBOARD
// selection), with every conversion bounded in time and size, because the
// owner is another program that may never answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "platform/input_types.h"

namespace velutrin::platform {

// 8-bit RGBA, rows from the top, no padding between rows.
struct RgbaImage {
  std::uint32_t width{0};
  std::uint32_t height{0};
  std::vector<std::uint8_t> pixels;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// The most pixels an image read from the clipboard (or from a file written
// from it) may have: an 8K screen. A PNG declares its size in a few bytes, so
// the size is checked before any memory is taken for the pixels.
inline constexpr std::uint64_t max_clipboard_image_pixels = 7680ULL * 4320ULL;

// The most bytes a read of the clipboard's text takes, what the history reads
// at every change. A text past it is refused before it is copied, since the
// history keeps far smaller texts and a copy of hundreds of megabytes would
// hold the clipboard (and the memory) for seconds at every pass. A snapshot,
// taken to give the user's clipboard back around the program's own copies
// and pastes, has no such bound: a photo's bitmap alone passes it.
inline constexpr std::size_t max_clipboard_transfer_bytes = std::size_t{64} << 20U;

// The error of a read for the history past max_clipboard_transfer_bytes (a
// text; on X11 an image's PNG too). Unlike a clipboard held by another
// program, it is the same however often the same content is read, so a
// caller need not read it again until the clipboard changes.
inline constexpr std::string_view clipboard_content_too_large = "The clipboard content is too large";

// The error of a read (on X11) whose owner listed the content but did not
// send it within the whole transfer's time-out, though it answered at once
// that it holds it. Such an owner makes the content when asked (a toolkit
// encodes a photo then), so asking again makes it start over: a caller
// takes it as the answer for this content until the clipboard changes.
inline constexpr std::string_view clipboard_content_not_sent =
    "The program that owns the clipboard did not send its content in time";

// The error of a copy the program did not make because the user's clipboard
// could not be kept to be given back afterwards (`reason`: the snapshot's
// error): the clipboard was left as it was.
inline std::string clipboard_not_kept_error(std::string_view reason) {
  return "The clipboard's content could not be kept, so it was left as it is and nothing was copied: " +
         std::string(reason);
}

// One format as the clipboard held it, kept so it can be put back exactly.
// `format` is the registered name of the format, or "#<number>" for the
// predefined Windows formats; on X11 it is the target's atom name.
struct ClipboardFormatData {
  std::string format;
  std::string bytes;
  friend bool operator==(const ClipboardFormatData&, const ClipboardFormatData&) = default;
};

// Every format the clipboard held at one moment. Empty when it held nothing.
struct ClipboardSnapshot {
  std::vector<ClipboardFormatData> formats;
  [[nodiscard]] bool empty() const { return formats.empty(); }
  friend bool operator==(const ClipboardSnapshot&, const ClipboardSnapshot&) = default;
};

// What reading the clipboard's image found.
struct ClipboardImage {
  // Nothing when the clipboard holds no image, or one that cannot be used.
  std::optional<RgbaImage> image;
  // Why the image the clipboard holds cannot be used (not a readable image,
  // larger than max_clipboard_image_pixels, image data past its size); empty
  // otherwise. The same content is refused however often it is read, so a
  // caller need not read it again until the clipboard changes.
  std::string refused;
  friend bool operator==(const ClipboardImage&, const ClipboardImage&) = default;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // GetClipboardSequenceNumber: changes with every change of the content,
  // the program's own writes included.
  [[nodiscard]] virtual std::uint32_t sequence_number() = 0;

  // The text (CF_UNICODETEXT). Nothing when the clipboard holds no text; an
  // empty text is a text. An error when the clipboard cannot be opened or
  // its owner does not deliver, and clipboard_content_too_large for a text
  // past max_clipboard_transfer_bytes.
  virtual Result<std::optional<std::u16string>> read_text() = 0;
  // The image as RGBA (PNG first, else CF_DIBV5 or CF_DIB). No image when
  // the clipboard holds none, or a refusal when the one it holds cannot be
  // decoded or is larger than max_clipboard_image_pixels; an error when the
  // clipboard cannot be opened or its owner does not deliver.
  virtual Result<ClipboardImage> read_image() = 0;
  // True when the program that put the content there asked clipboard
  // monitors to leave it alone (Windows' clipboard-exclusion formats, the
  // password-manager hint on X11): such content is never kept in a history.
  virtual Result<bool> marked_secret() = 0;

  // EmptyClipboard, then the text as the only content.
  virtual Status write_text(std::u16string_view text) = 0;
  // EmptyClipboard, then the image as PNG and as a bitmap.
  virtual Status write_image(const RgbaImage& image) = 0;

  // Every format that holds plain data, copied whole whatever its size, so
  // restore gives the clipboard back as it was. A format the system makes
  // from another (CF_DIBV5 beside CF_DIB, the 8-bit texts beside the Unicode
  // one) and formats that are handles to system objects (bitmaps, metafiles,
  // palettes) are left out: Windows makes them again from what is kept. An
  // error when some content cannot be copied (the clipboard is held, its
  // owner does not deliver a format, no memory for it): then nothing of the
  // user's clipboard may be overwritten, as it could not be given back.
  virtual Result<ClipboardSnapshot> snapshot() = 0;
  // EmptyClipboard, then every format of the snapshot (an empty snapshot
  // leaves the clipboard empty).
  virtual Status restore(const ClipboardSnapshot& snapshot) = 0;

  // WM_CLIPBOARDUPDATE (AddClipboardFormatListener): `on_change` runs on the
  // clipboard's own thread after every change, the program's own writes
  // included. It must return quickly and must not call the clipboard. A new
  // listener replaces the old one; an empty function stops listening.
  virtual Status set_change_listener(std::function<void()> on_change) = 0;

  // How many data requests for the program's own content other programs
  // made since it was written. Windows renders the data once when it is put
  // on the clipboard, so there it never changes; on X11 the owner serves
  // every paste, so a paste-back knows when the target has taken its data.
  [[nodiscard]] virtual std::uint64_t served_requests() { return 0; }

  // Called once at quit, before the clipboard is let go: what the program
  // put on the clipboard stays there after it exits. Windows keeps the data
  // handed to SetClipboardData (the program renders no format late, so there
  // is no WM_RENDERALLFORMATS to answer) and has nothing to do. On X11 the
  // content lives in the owner, so a running clipboard manager is asked to
  // take a copy (SAVE_TARGETS), waiting up to `timeout`; without one the
  // content goes with the program, as with every X program.
  virtual Status keep_content_after_exit(Millis timeout) {
    static_cast<void>(timeout);
    return ok();
  }

  // From any thread, at quit: a read waiting on the content's owner ends at
  // once with an error, and so does every later one; writes, and the hand-
  // over above, still work. On X11 a slow owner can hold a read for the
  // whole transfer limit (30 s). Windows reads wait on an owner only for a
  // format it renders late, a wait the system bounds and nothing can cut
  // short, so there it does nothing.
  virtual void cancel_reads() {}
};

// What the clipboard operations ask of other programs' windows.
class ClipboardWindowMessages {
 public:
  virtual ~ClipboardWindowMessages() = default;
  // BringWindowToTop.
  virtual bool bring_window_to_top(Hwnd window) = 0;
  // SendMessageTimeoutW(WM_COPY): asks the window to copy its selection.
  // False when the window did not answer within `timeout`.
  virtual bool send_copy_message(Hwnd window, Millis timeout) = 0;
};

}  // namespace velutrin::platform
