// What the program serves of its four desktop shortcuts right now: the
// hotkey thread judges each one after every registration pass (registered,
// taken by another program, of a kind only the keyboard hook can match, or
// switched off), and whatever shows a shortcut (the tray, the settings
// pages, Health, the help notices) reads that judgement instead of guessing
// from the kind of chord. The names are those the settings pages give the
// hotkey fields, so a page reads the record under its own field names.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "input/hotkey_parts.h"
#include "input/hotkey_registrability.h"

namespace velutrin::input {

enum class DesktopShortcut : std::uint8_t { alt_y, alt_n, clipboard_history, screenshot };
inline constexpr std::array kDesktopShortcuts{DesktopShortcut::alt_y, DesktopShortcut::alt_n,
                                              DesktopShortcut::clipboard_history, DesktopShortcut::screenshot};

enum class ShortcutState : std::uint8_t {
  off,          // the settings switch it off
  works,        // registered, or matched by the keyboard hook
  taken,        // another program holds the chord
  unsupported,  // only the keyboard hook could match it, and there is none
};

[[nodiscard]] std::string_view shortcut_name(DesktopShortcut shortcut);
[[nodiscard]] std::string_view shortcut_state_name(ShortcutState state);

// Whether the desktop itself (RegisterHotKey, a grab on the X server) can
// take this kind of chord for the shortcut, whoever holds it now.
[[nodiscard]] constexpr bool desktop_registers(DesktopShortcut shortcut, const HotkeyParts& chord) {
  switch (shortcut) {
    case DesktopShortcut::alt_y:
    case DesktopShortcut::alt_n:
      return desktop_registers_ai_hotkey(chord);
    case DesktopShortcut::screenshot:
      return desktop_registers_screenshot_hotkey(chord);
    case DesktopShortcut::clipboard_history:
      return desktop_registers_hotkey(chord);
  }
  return false;
}

// The registration the desktop is asked for: the mod flags and the key. The
// AI hotkeys are registered as Alt alone; the screenshot never with Win.
struct DesktopChord {
  std::uint32_t modifiers{0};
  std::uint32_t vk{0};
  friend bool operator==(const DesktopChord&, const DesktopChord&) = default;
};
// Nothing for a chord of a kind the desktop cannot take (see desktop_registers).
[[nodiscard]] std::optional<DesktopChord> desktop_chord(DesktopShortcut shortcut, const HotkeyParts& chord);

struct ShortcutJudgement {
  ShortcutState state{ShortcutState::off};
  // The chord judged, as the hotkey thread read it from the published record.
  HotkeyParts chord{};
  friend bool operator==(const ShortcutJudgement&, const ShortcutJudgement&) = default;
};

struct ServedShortcuts {
  // False until the hotkey thread's first pass.
  bool judged{false};
  std::array<ShortcutJudgement, kDesktopShortcuts.size()> of{};

  [[nodiscard]] const ShortcutJudgement& operator[](DesktopShortcut shortcut) const {
    return of[static_cast<std::size_t>(shortcut)];
  }
  [[nodiscard]] ShortcutJudgement& operator[](DesktopShortcut shortcut) { return of[static_cast<std::size_t>(shortcut)]; }
  // The state of exactly this chord; nothing while the thread has not yet
  // judged it (before its first pass, or a change it has not reached).
  [[nodiscard]] std::optional<ShortcutState> state_of(DesktopShortcut shortcut, const HotkeyParts& chord) const;
  friend bool operator==(const ServedShortcuts&, const ServedShortcuts&) = default;
};

// Whether the chord set for the shortcut works: as the last registration
// found, or, where that has not judged this chord yet, as its kind allows.
[[nodiscard]] bool shortcut_works(const ServedShortcuts& served, DesktopShortcut shortcut, const HotkeyParts& chord,
                                  bool hook_sees_user_input);

// Whether the clipboard-history chord is wanted at all: the history and its
// hotkey on and, where the keyboard hook sees the user's keys, the hook
// remaps too. Where it does not (the Linux build) the "Hook remaps" switch is
// locked off, and a value left in the file from an earlier version must not
// silence a chord the desktop serves.
[[nodiscard]] constexpr bool clipboard_history_chord_wanted(bool history_enabled, bool hotkeys_enabled,
                                                            bool remaps_enabled, bool hook_sees_user_input) {
  return history_enabled && hotkeys_enabled && (remaps_enabled || !hook_sees_user_input);
}

// Written by the hotkey thread, read by anyone, never waits for a writer.
class ServedShortcutsRecord {
 public:
  void publish(const ServedShortcuts& served) { served_.store(std::make_shared<const ServedShortcuts>(served)); }
  [[nodiscard]] ServedShortcuts current() const { return *served_.load(); }

 private:
  std::atomic<std::shared_ptr<const ServedShortcuts>> served_{std::make_shared<const ServedShortcuts>()};
};

}  // namespace velutrin::input
