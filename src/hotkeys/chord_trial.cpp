#include "hotkeys/chord_trial.h"

namespace velutrin::hotkeys {

std::string_view chord_refusal_name(ChordRefusal refusal) {
  switch (refusal) {
    case ChordRefusal::alt_with_one_key_only:
      return "alt_with_one_key_only";
    case ChordRefusal::kind:
      return "kind";
    case ChordRefusal::held_elsewhere:
      return "held_elsewhere";
  }
  return "";
}

std::optional<ChordRefusal> ChordTrial::refusal(input::DesktopShortcut shortcut, const input::HotkeyParts& chord) {
  using input::DesktopShortcut;
  // The keyboard hook matches every chord the desktop does not register, and
  // asks the user about an AI chord another program holds.
  if (ports_.hook_sees_user_input) return std::nullopt;
  const auto wanted = input::desktop_chord(shortcut, chord);
  if (!wanted) {
    return shortcut == DesktopShortcut::alt_y || shortcut == DesktopShortcut::alt_n
               ? ChordRefusal::alt_with_one_key_only
               : ChordRefusal::kind;
  }
  const input::ServedShortcuts served = ports_.served.current();
  // Ours already: the registration in place would refuse the trial.
  for (const auto mine : input::kDesktopShortcuts) {
    if (served[mine].state == input::ShortcutState::works && input::desktop_chord(mine, served[mine].chord) == wanted) {
      return std::nullopt;
    }
  }
  if (ports_.registration == nullptr) return std::nullopt;
  const std::lock_guard lock(trial_mutex_);
  const auto tried = ports_.registration->register_hotkey(kChordTrialHotkeyId, wanted->modifiers,
                                                          static_cast<platform::VirtualKey>(wanted->vk));
  if (tried || tried.error().code == 0) {
    (void)ports_.registration->unregister_hotkey(kChordTrialHotkeyId);
    return std::nullopt;
  }
  return tried.error().code == platform::os_error::hotkey_already_registered ? ChordRefusal::held_elsewhere
                                                                             : ChordRefusal::kind;
}

}  // namespace velutrin::hotkeys
