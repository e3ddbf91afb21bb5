// Which of the system's own settings the program changes for the user here.
// Blocking the touchpad switches a device in the Windows device manager, and
// the accessibility-shortcut policy writes the Windows registry and the live
// accessibility flags. The Linux build reaches those only in the simulated
// Windows session, which changes nothing on the user's desktop, so there it
// offers neither.
#pragma once

namespace velutrin::platform {

struct ServedSystemSettings {
  bool touchpad_block{true};
  bool accessibility_shortcut_policy{true};
  friend bool operator==(const ServedSystemSettings&, const ServedSystemSettings&) = default;
};

[[nodiscard]] ServedSystemSettings served_system_settings();

}  // namespace velutrin::platform
