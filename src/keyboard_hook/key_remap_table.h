// The keyboard remap rules as the hook reads them: everything decided from
// the settings (which physical Alt+letter becomes which Ctrl shortcut, and
// the switches) is worked out once when the settings are applied, so the
// callback only indexes a small array and never walks the rule list or
// compares strings while a key waits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/app_config.h"
#include "keyboard_hook/hook_hotkey_matchers.h"
#include "platform/input_types.h"

namespace velutrin::keyboard_hook {

// The physical keys an Alt remap may start from, by scan code, with their
// letter on a US keyboard. Scan codes make a rule follow the key, not the
// letter the current layout gives it.
struct AltRemapKey {
  std::uint16_t scan;
  char letter;
};
inline constexpr std::array<AltRemapKey, 8> kAltRemapKeys{{
    {17, 'W'}, {19, 'R'}, {30, 'A'}, {33, 'F'}, {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'},
}};

// A rule's target key name as a virtual key: a digit or letter, "F4", "TAB",
// "LEFT" or "RIGHT", in any letter case; nothing for any other name.
[[nodiscard]] std::optional<platform::VirtualKey> remap_target_key(std::string_view name);

struct KeyRemapTable {
  bool remaps_enabled{true};
  bool mac_enabled{true};
  bool chrome_enabled{true};
  bool force_capslock_off{true};
  bool modifier_watchdog{true};
  // The clipboard-history hotkey uses Win; whether the hook then takes over
  // the Win key also depends on whether the system registered the hotkey.
  bool clipboard_hotkey_uses_win{true};
  // Per entry of kAltRemapKeys: the target, or 0 when no rule maps the key.
  std::array<platform::VirtualKey, kAltRemapKeys.size()> alt_targets{};
  // The screenshot and clipboard-history hotkeys the hook matches itself.
  HookHotkeyTable hotkeys;

  [[nodiscard]] static KeyRemapTable from_config(const config::GeneralConfig& general);
  // The target of Alt with the key of this scan code, or 0.
  [[nodiscard]] platform::VirtualKey alt_target(std::uint32_t scan) const;
  friend bool operator==(const KeyRemapTable&, const KeyRemapTable&) = default;
};

}  // namespace velutrin::keyboard_hook
