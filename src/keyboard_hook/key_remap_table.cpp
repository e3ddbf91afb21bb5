/*
 * Turns the configured replacement rules into a fixed array of targets, one slot per entry of
 * kAltRemapKeys, and looks a pressed key up in it by scan code. All name comparison happens in
 * from_config; alt_target only compares numbers. Zero means "no remap" throughout.
 */
#include "keyboard_hook/key_remap_table.h"

#include <cctype>

namespace velutrin::keyboard_hook {
namespace {

// std::toupper is undefined for negative values, which a plain char above 0x7F may have, hence the
// unsigned cast.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool same_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The first enabled Alt→Ctrl keyboard rule of this letter whose target we
// can type decides; a rule with a target we cannot type is skipped so a
// later rule for the same letter still works.
platform::VirtualKey target_for(const config::GeneralConfig& general, char letter) {
  // A one-character view, so a rule whose source key name is empty or longer fails the size check.
  const std::string_view source(&letter, 1);
  for (const auto& rule : general.key_replacements) {
    if (!rule.enabled || !same_ascii_ci(rule.device, "keyboard") || !same_ascii_ci(rule.source_modifier, "Alt") ||
        !same_ascii_ci(rule.target_modifier, "Ctrl") || !same_ascii_ci(rule.source_key, source)) {
      continue;
    }
    if (const auto target = remap_target_key(rule.target_key)) return *target;
  }
  return 0;
}

}  // namespace

std::optional<platform::VirtualKey> remap_target_key(std::string_view name) {
  if (name.size() == 1) {
    const char c = upper(name[0]);
    // Virtual-key codes of digits and capital letters equal their ASCII codes: "c" becomes 'C',
    // 0x43.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return static_cast<platform::VirtualKey>(c);
    return std::nullopt;
  }
  if (same_ascii_ci(name, "F4")) return platform::vk::f4;
  if (same_ascii_ci(name, "TAB")) return platform::vk::tab;
  if (same_ascii_ci(name, "LEFT")) return platform::vk::left;
  if (same_ascii_ci(name, "RIGHT")) return platform::vk::right;
  return std::nullopt;
}

KeyRemapTable KeyRemapTable::from_config(const config::GeneralConfig& general) {
  KeyRemapTable table;
  table.remaps_enabled = general.remap_hotkeys_enabled;
  table.mac_enabled = general.mac_hotkeys_enabled;
  table.chrome_enabled = general.chrome_hotkeys_enabled;
  table.force_capslock_off = general.force_capslock_off_enabled;
  table.modifier_watchdog = general.modifier_watchdog_enabled;
  // If any of these is off, win_hotkey_mode() is false and Win presses are not withheld.
  table.clipboard_hotkey_uses_win = general.remap_hotkeys_enabled && general.clipboard_history_hotkeys_enabled &&
                                    general.clipboard_history_enabled && general.clipboard_history_hotkey_win;
  // Slot i must belong to kAltRemapKeys[i], because alt_target uses the same index for both.
  for (std::size_t i = 0; i < kAltRemapKeys.size(); ++i) {
    table.alt_targets[i] = target_for(general, kAltRemapKeys[i].letter);
  }
  table.hotkeys = HookHotkeyTable::from_config(general);
  return table;
}

platform::VirtualKey KeyRemapTable::alt_target(std::uint32_t scan) const {
  // Bits above the low 16 are ignored: 0x1002E gives 46, the C key, slot 6.
  const auto low = static_cast<std::uint16_t>(scan & 0xFFFFU);
  for (std::size_t i = 0; i < kAltRemapKeys.size(); ++i) {
    if (kAltRemapKeys[i].scan == low) return alt_targets[i];
  }
  return 0;
}

}  // namespace velutrin::keyboard_hook
