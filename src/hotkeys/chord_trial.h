// Whether the desktop would serve a chord just recorded for a shortcut,
// asked before it replaces the stored one: a chord the desktop cannot take
// (an AI hotkey with Ctrl or Shift where no keyboard hook sees the keys) or
// one another program holds (a window manager's Print) would do nothing, so
// the field keeps the old chord and says why.
//
// A chord another program may hold is tried: registered under an id of its
// own and let go at once. Where the program itself serves the chord for that
// shortcut now, nothing is tried: the desktop would refuse it as held.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "input/served_shortcuts.h"
#include "platform/hotkey_registration.h"

namespace velutrin::hotkeys {

// Not one of the hotkey thread's ids: a trial never replaces a registration.
inline constexpr int kChordTrialHotkeyId = 9479;

enum class ChordRefusal : std::uint8_t {
  // Only Alt with one key can be registered for an AI hotkey here.
  alt_with_one_key_only,
  // The desktop cannot take this kind of chord (a key known by position).
  kind,
  // Another program holds it.
  held_elsewhere,
};

// The refusal's name in the pages' answer: the enumerator's own.
[[nodiscard]] std::string_view chord_refusal_name(ChordRefusal refusal);

struct ChordTrialPorts {
  // The desktop's registration, for trials; none where the desktop takes no
  // chord for the program (then the kind alone decides).
  platform::HotkeyRegistration* registration{nullptr};
  const input::ServedShortcutsRecord& served;
  bool hook_sees_user_input{true};
};

class ChordTrial {
 public:
  explicit ChordTrial(ChordTrialPorts ports) : ports_(ports) {}

  // Nothing when the chord would work for the shortcut.
  [[nodiscard]] std::optional<ChordRefusal> refusal(input::DesktopShortcut shortcut, const input::HotkeyParts& chord);

 private:
  ChordTrialPorts ports_;
  std::mutex trial_mutex_;  // one trial registration at a time
};

}  // namespace velutrin::hotkeys
