// What users have on the clipboard on an X11 desktop when the program copies,
// pastes or records it, each held by a program of its own: a text, a small
// picture, a file manager's file list, rich text, nothing, and a 12 and a 24
// megapixel photo a GTK program holds (GTK encodes its PNG only when asked).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "gtk_image_owner_process.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/png_codec.h"

namespace velutrin::test_support {

struct X11UserClipboard {
  const char* name;
  platform::ClipboardSnapshot offered;  // by a client of its own, unless a photo
  std::uint32_t photo_width{0};         // a GTK program's photo of this size
  std::uint32_t photo_height{0};
  [[nodiscard]] bool is_photo() const { return photo_width != 0; }
};

inline std::vector<X11UserClipboard> x11_user_clipboards() {
  const std::string small_png = platform::encode_png({2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}).value();
  return {
      {"a text", {{{"UTF8_STRING", "user's clip"}}}},
      {"a small picture", {{{"image/png", small_png}}}},
      {"a file list",
       {{{"x-special/gnome-copied-files", "copy\nfile:///home/user/a.txt"},
         {"text/uri-list", "file:///home/user/a.txt\r\n"},
         {"UTF8_STRING", "/home/user/a.txt"}}}},
      {"rich text", {{{"text/html", "<b>bold</b>"}, {"text/rtf", "{\\rtf1 \\b bold}"}, {"UTF8_STRING", "bold"}}}},
      {"an empty clipboard", {}},
      {"a 12 megapixel photo a GTK program holds", {}, 4000, 3000},
      {"a 24 megapixel photo a GTK program holds", {}, 6000, 4000},
  };
}

// The formats a snapshot holds, by name, for a failure's message.
inline std::string format_names(const platform::ClipboardSnapshot& snapshot) {
  std::string names;
  for (const auto& format : snapshot.formats) names += (names.empty() ? "" : ", ") + format.format;
  return "[" + names + "]";
}

// One of them on the clipboard, for as long as this lives.
class HeldClipboard {
 public:
  static Result<HeldClipboard> put(const X11UserClipboard& user) {
    HeldClipboard held;
    if (user.is_photo()) {
      auto owner = GtkImageOwner::start(user.photo_width, user.photo_height);
      if (!owner) return fail(std::string("the GTK owner did not start"));
      held.gtk_.emplace(std::move(*owner));
      return held;
    }
    auto client = platform::linux_x11::X11Clipboard::create();
    if (!client) return std::unexpected(client.error());
    held.client_ = std::move(*client);
    if (auto put = held.client_->restore(user.offered); !put) return std::unexpected(put.error());
    return held;
  }
  // The GTK program, for a photo.
  [[nodiscard]] const GtkImageOwner* gtk() const { return gtk_ ? &*gtk_ : nullptr; }

 private:
  HeldClipboard() = default;
  std::unique_ptr<platform::linux_x11::X11Clipboard> client_;
  std::optional<GtkImageOwner> gtk_;
};

}  // namespace velutrin::test_support
