#include "clipboard_manager/held_clipboard_read.h"

#include <array>

namespace velutrin::clipboard_manager {
namespace {

// About as long as a program takes to put a copy on the clipboard.
constexpr std::array<Millis, 3> kWaitsWhileHeld{Millis(20), Millis(40), Millis(80)};

}  // namespace

Result<std::optional<std::u16string>> read_text_once_free(platform::Clipboard& clipboard, Sleeper& sleeper) {
  auto text = clipboard.read_text();
  for (const Millis wait : kWaitsWhileHeld) {
    if (text || text.error() == platform::clipboard_content_too_large ||
        text.error() == platform::clipboard_content_not_sent) {
      return text;
    }
    sleeper.sleep_for(wait);
    text = clipboard.read_text();
  }
  return text;
}

}  // namespace velutrin::clipboard_manager
