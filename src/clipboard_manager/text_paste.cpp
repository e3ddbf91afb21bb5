#include "clipboard_manager/text_paste.h"

#include "clipboard_manager/held_clipboard_read.h"
#include "clipboard_manager/terminal_window.h"
#include "common/log.h"
#include "common/utf.h"

namespace velutrin::clipboard_manager {

TextPaste::TextPaste(ClipboardGate& gate, platform::Clipboard& clipboard, platform::WindowSystem& windows,
                     input::KeyInjector& injector, ClipboardHistoryStore& store, const Clock& clock,
                     Sleeper& sleeper, TextPasteTiming timing)
    : gate_(gate),
      clipboard_(clipboard),
      windows_(windows),
      injector_(injector),
      store_(store),
      clock_(clock),
      sleeper_(sleeper),
      timing_(timing) {}

void TextPaste::apply_settings(TextPasteSettings settings) {
  history_enabled_ = settings.history_enabled;
  restore_clipboard_ = settings.restore_clipboard;
}

void TextPaste::paste_text_via_clipboard(std::string_view text) {
  const auto lock = gate_.lock_operation();
  if (history_enabled_) store_.add_text(text);
  if (is_terminal_window(windows_, windows_.foreground_window())) {
    injector_.inject_unicode_text(text, input::TextTarget::terminal);
    return;
  }
  std::optional<platform::ClipboardSnapshot> saved;
  if (restore_clipboard_) {
    auto taken = clipboard_.snapshot();
    if (!taken) {
      // What cannot be given back is not overwritten: the text is typed.
      log_line(platform::clipboard_not_kept_error(taken.error()) + "; the dictated text is typed instead");
      injector_.inject_unicode_text(text);
      return;
    }
    saved = std::move(*taken);
  }
  gate_.suppress_capture(suppression_margin::paste_text);
  const std::u16string placed = utf8_to_utf16(text);
  const bool written = clipboard_.write_text(placed).has_value();
  if (written) {
    const std::uint64_t served_before = clipboard_.served_requests();
    sleeper_.sleep_for(Millis(150));
    injector_.send_ctrl_v();
    wait_for_target(served_before);
  } else {
    injector_.inject_unicode_text(text);
  }
  if (!saved) return;
  // Only over the program's own text (or the clipboard a failed write
  // emptied): what another program copied in the meantime stays.
  if (written) {
    const auto current = read_text_once_free(clipboard_, sleeper_);
    if (!current || !*current || **current != placed) return;
  }
  gate_.suppress_capture(suppression_margin::paste_text);
  static_cast<void>(clipboard_.restore(*saved));
}

void TextPaste::wait_for_target(std::uint64_t served_before) {
  if (!timing_.wait_until_served) {
    sleeper_.sleep_for(timing_.restore_after);
    return;
  }
  const Millis until = clock_.monotonic() + timing_.restore_after;
  while (clipboard_.served_requests() == served_before && clock_.monotonic() < until) {
    sleeper_.sleep_for(Millis(20));
  }
}

}  // namespace velutrin::clipboard_manager
