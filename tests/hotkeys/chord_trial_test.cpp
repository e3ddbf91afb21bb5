// A chord just recorded is tried on the desktop before it replaces the
// stored one, as the simulated session's RegisterHotKey answers: a chord
// another program holds is refused, an AI chord with Ctrl or Shift is
// refused where no keyboard hook would match it, and the program's own
// chords and free ones pass, leaving nothing registered behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hotkeys/chord_trial.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::hotkeys {
namespace {

namespace vk = platform::vk;
namespace mod = platform::mod;
using input::DesktopShortcut;
using input::HotkeyParts;

constexpr HotkeyParts kPrint{false, false, false, false, vk::snapshot, 0};
constexpr HotkeyParts kAltK{false, true, false, false, 'K', 0};
constexpr HotkeyParts kCtrlShiftY{true, false, true, false, 'Y', 0};
constexpr HotkeyParts kCtrlShiftS{true, false, true, false, 'S', 0};
constexpr HotkeyParts kWinV{false, false, false, true, 'V', 0};
constexpr HotkeyParts kPrintByPosition{false, false, false, false, vk::snapshot, 0x37};

TEST(ChordTrial, RefusesWhatTheDesktopWouldNotServe) {
  struct Row {
    const char* name;
    bool hook;
    DesktopShortcut shortcut;
    HotkeyParts chord;
    std::optional<ChordRefusal> refusal;
  };
  const Row rows[] = {
      {"a free Alt chord", false, DesktopShortcut::alt_y, kAltK, std::nullopt},
      {"Ctrl+Shift+Y for the editor without a hook", false, DesktopShortcut::alt_y, kCtrlShiftY,
       ChordRefusal::alt_with_one_key_only},
      {"Ctrl+Shift+Y for the editor with the hook", true, DesktopShortcut::alt_y, kCtrlShiftY, std::nullopt},
      {"Print held by the window manager", false, DesktopShortcut::screenshot, kPrint, ChordRefusal::held_elsewhere},
      {"Print held elsewhere, the hook matches it", true, DesktopShortcut::screenshot, kPrint, std::nullopt},
      {"a free Ctrl+Shift+S for the screenshot", false, DesktopShortcut::screenshot, kCtrlShiftS, std::nullopt},
      {"a free Win+V for the history", false, DesktopShortcut::clipboard_history, kWinV, std::nullopt},
      {"a key by its position without a hook", false, DesktopShortcut::screenshot, kPrintByPosition,
       ChordRefusal::kind},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sim::VirtualTime time;
    sim::SimDesktop desktop{time};
    desktop.reserve_hotkey(0, vk::snapshot);
    input::ServedShortcutsRecord served;
    ChordTrial trial({&desktop, served, row.hook});
    EXPECT_EQ(trial.refusal(row.shortcut, row.chord), row.refusal);
    // Nothing is left registered: the chord is free for the hotkey thread.
    if (!row.refusal && !row.hook) {
      const auto chord = input::desktop_chord(row.shortcut, row.chord);
      ASSERT_TRUE(chord.has_value());
      EXPECT_TRUE(desktop.register_hotkey(1, chord->modifiers, static_cast<platform::VirtualKey>(chord->vk)));
    }
  }
}

// Recording the chord the program holds now (the user records Print again,
// or moves Alt+Y's chord to nothing new) is not refused as held: the desktop
// refuses it only because it is ours.
TEST(ChordTrial, TheProgramsOwnChordPasses) {
  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  ASSERT_TRUE(desktop.register_hotkey(9475, 0, vk::snapshot));
  input::ServedShortcutsRecord served;
  input::ServedShortcuts now;
  now.judged = true;
  now[DesktopShortcut::screenshot] = {input::ShortcutState::works, kPrint};
  served.publish(now);
  ChordTrial trial({&desktop, served, false});
  EXPECT_EQ(trial.refusal(DesktopShortcut::screenshot, kPrint), std::nullopt);
  // Once another program holds it, the same chord is refused.
  now[DesktopShortcut::screenshot].state = input::ShortcutState::taken;
  served.publish(now);
  EXPECT_EQ(trial.refusal(DesktopShortcut::screenshot, kPrint), ChordRefusal::held_elsewhere);
}

}  // namespace
}  // namespace velutrin::hotkeys
