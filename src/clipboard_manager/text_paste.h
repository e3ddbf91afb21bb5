// Putting a text where the user types (dictation): through the clipboard and
// Ctrl+V, with the user's clipboard (every format, images included, whatever
// its size) given back afterwards when the settings ask for it, and typed
// instead when it could not be kept to be given back; typed as Unicode keys
// into a terminal, where Ctrl+V would not paste and line breaks would run
// commands.
#pragma once

#include <atomic>

#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/history_store.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "input/key_injector.h"
#include "platform/clipboard.h"
#include "platform/window_system.h"

namespace velutrin::clipboard_manager {

struct TextPasteTiming {
  // How long the target may take to read the clipboard after Ctrl+V before
  // the user's clipboard is put back.
  Millis restore_after{800};
  // On X11 the target fetches the data only when it handles Ctrl+V, and the
  // clipboard counts the requests it served: the restore waits for one
  // (up to restore_after) instead of a fixed time.
  bool wait_until_served{false};
};

struct TextPasteSettings {
  bool history_enabled{true};
  bool restore_clipboard{true};
};

class TextPaste {
 public:
  TextPaste(ClipboardGate& gate, platform::Clipboard& clipboard, platform::WindowSystem& windows,
            input::KeyInjector& injector, ClipboardHistoryStore& store, const Clock& clock, Sleeper& sleeper,
            TextPasteTiming timing);

  void apply_settings(TextPasteSettings settings);

  // Always succeeds: when the clipboard refuses the text, it is typed.
  void paste_text_via_clipboard(std::string_view text);

 private:
  void wait_for_target(std::uint64_t served_before);

  ClipboardGate& gate_;
  platform::Clipboard& clipboard_;
  platform::WindowSystem& windows_;
  input::KeyInjector& injector_;
  ClipboardHistoryStore& store_;
  const Clock& clock_;
  Sleeper& sleeper_;
  TextPasteTiming timing_;
  std::atomic<bool> history_enabled_{true};
  std::atomic<bool> restore_clipboard_{true};
};

}  // namespace velutrin::clipboard_manager
