#include "input/served_shortcuts.h"

#include "platform/input_types.h"

namespace velutrin::input {

std::string_view shortcut_name(DesktopShortcut shortcut) {
  switch (shortcut) {
    case DesktopShortcut::alt_y:
      return "alt_y";
    case DesktopShortcut::alt_n:
      return "alt_n";
    case DesktopShortcut::clipboard_history:
      return "clipboard_history";
    case DesktopShortcut::screenshot:
      return "screenshot";
  }
  return "";
}

std::string_view shortcut_state_name(ShortcutState state) {
  switch (state) {
    case ShortcutState::off:
      return "off";
    case ShortcutState::works:
      return "works";
    case ShortcutState::taken:
      return "taken";
    case ShortcutState::unsupported:
      return "unsupported";
  }
  return "";
}

std::optional<DesktopChord> desktop_chord(DesktopShortcut shortcut, const HotkeyParts& chord) {
  if (!desktop_registers(shortcut, chord)) return std::nullopt;
  namespace mod = platform::mod;
  if (shortcut == DesktopShortcut::alt_y || shortcut == DesktopShortcut::alt_n) return DesktopChord{mod::alt, chord.vk};
  const bool win = chord.win && shortcut == DesktopShortcut::clipboard_history;
  return DesktopChord{(chord.alt ? mod::alt : 0U) | (chord.ctrl ? mod::control : 0U) | (chord.shift ? mod::shift : 0U) |
                          (win ? mod::win : 0U),
                      chord.vk};
}

std::optional<ShortcutState> ServedShortcuts::state_of(DesktopShortcut shortcut, const HotkeyParts& chord) const {
  const ShortcutJudgement& judgement = (*this)[shortcut];
  if (!judged || judgement.chord != chord) return std::nullopt;
  return judgement.state;
}

bool shortcut_works(const ServedShortcuts& served, DesktopShortcut shortcut, const HotkeyParts& chord,
                    bool hook_sees_user_input) {
  if (const auto state = served.state_of(shortcut, chord)) return *state == ShortcutState::works;
  return hook_sees_user_input || desktop_registers(shortcut, chord);
}

}  // namespace velutrin::input
