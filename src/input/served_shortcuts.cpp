#include "input/served_shortcuts.h"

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
