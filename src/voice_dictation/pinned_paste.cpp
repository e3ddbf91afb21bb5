#include "voice_dictation/pinned_paste.h"

#include <utility>

namespace velutrin::voice_dictation {

PinnedPaste::PinnedPaste(platform::WindowSystem& windows, std::function<void(std::string_view)> paste)
    : windows_(windows), paste_(std::move(paste)) {}

platform::Hwnd PinnedPaste::foreground_target() { return windows_.foreground_window(); }

bool PinnedPaste::paste_into(platform::Hwnd target, std::string_view text) {
  if (target != 0 && windows_.foreground_window() != target) {
    // A closed window's handle may be reused by another program's window,
    // so the handle must still name a window before it is raised.
    if (!windows_.is_window(target) || !windows_.set_foreground_window(target)) return false;
    // The system may accept the request and still leave another window in
    // front (a focus-stealing guard); typing then would reach that window.
    if (windows_.foreground_window() != target) return false;
  }
  paste_(text);
  return true;
}

}  // namespace velutrin::voice_dictation
