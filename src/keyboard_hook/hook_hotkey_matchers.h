// The hotkeys the keyboard hook recognises itself: the region screenshot
// (always here, as a hotkey given by scan code cannot be registered and the
// hook takes the key before the system would see it) and the clipboard
// history while the system refused to register it. Each keeps the keys it
// believes held in its own recogniser, so a chord fires once per press and
// its release is reported.
#pragma once

#include "input/hotkey_chord.h"
#include "input/hotkey_chord_tracker.h"
#include "input/packed_key_event.h"
#include "keyboard_hook/hook_settings.h"

namespace velutrin::keyboard_hook {

// What the hook matches, worked out when the settings are applied.
struct HookHotkeyTable {
  // Screenshots and their hotkey are both on.
  bool screenshot_enabled{true};
  input::HotkeyParts screenshot{false, false, false, false, platform::vk::snapshot, 0};
  // The remaps, the history and its hotkey are on and the key is not Caps
  // Lock (held off by its own rule); the hook serves it only while the
  // system has not registered it.
  bool clipboard_enabled{true};
  input::HotkeyParts clipboard{false, false, false, true, 67, 0};

  [[nodiscard]] static HookHotkeyTable from_config(const config::GeneralConfig& general);
  // The clipboard-history hotkey is exactly Win+C by virtual key.
  [[nodiscard]] bool clipboard_is_win_c() const;
  friend bool operator==(const HookHotkeyTable&, const HookHotkeyTable&) = default;
};

// The chord a hotkey setting describes: by scan code when it has one and its
// key is no modifier, else by virtual key, else modifiers only (which never
// fires here).
[[nodiscard]] input::HotkeyChord hook_chord(const input::HotkeyParts& hotkey);

class HookHotkeyMatchers {
 public:
  // Every key message: true when the screenshot hotkey fired.
  bool match_screenshot(const HookHotkeyTable& table, input::PackedKeyEvent event);
  // The clipboard-history recogniser; the caller checks that the hook
  // serves the hotkey now.
  input::ChordMatch match_clipboard(const HookHotkeyTable& table, input::PackedKeyEvent event);
  void reset_screenshot() { screenshot_.reset(); }
  void reset_clipboard() { clipboard_.reset(); }

 private:
  input::HotkeyChordTracker screenshot_;
  input::HotkeyChordTracker clipboard_;
};

}  // namespace velutrin::keyboard_hook
