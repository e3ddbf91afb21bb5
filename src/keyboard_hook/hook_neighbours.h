// What the keyboard-hook callback asks of other subsystems: hotkey recording,
// the program's windows for Esc, voice dictation, the hotkey matchers and key
// remaps, the failsafe and the hook-health reports. Each is an interface here;
// the subsystem that owns the behaviour implements it. PassiveNeighbours
// stands in for all of them and never takes a key.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "input/key_event.h"
#include "input/user_held_keys.h"
#include "keyboard_hook/hook_settings.h"
#include "platform/input_types.h"

namespace velutrin::keyboard_hook {

// Recording a hotkey for a settings field.
class HotkeyCapture {
 public:
  virtual ~HotkeyCapture() = default;
  [[nodiscard]] virtual bool active() const = 0;
  virtual void feed(platform::VirtualKey vk, std::uint32_t scan, bool ctrl, bool alt, bool shift, bool key_down) = 0;
};

// The program's windows that Esc closes, as the UI thread last published
// them: reading never waits for the UI thread.
struct PublishedWindow {
  platform::Hwnd hwnd{0};
  bool has_focus{false};
};
class ProgramWindows {
 public:
  virtual ~ProgramWindows() = default;
  [[nodiscard]] virtual std::optional<PublishedWindow> find(std::string_view label) const = 0;
  // These hand the work to other threads and return at once.
  virtual void hide(std::string_view label) = 0;
  virtual void reset_screenshot_editor_session() = 0;
  virtual void cancel_region_capture() = 0;
};

// Voice dictation's hotkey: the hook offers it every key.
struct VoiceHotkeyEvent {
  std::uint8_t modifier_class{3};  // 0 Ctrl, 1 Alt, 2 Shift, 3 any other key
  platform::VirtualKey vk{0};
  std::uint32_t scan{0};
  bool key_down{false};
  bool injected{false};
};
class VoiceDictationHotkey {
 public:
  virtual ~VoiceDictationHotkey() = default;
  // `modifiers`: bit 0 Ctrl, bit 8 Alt, bit 16 Shift. True: swallow the key.
  virtual bool handle_voice_hotkey_event(const VoiceHotkeyEvent& event, std::uint32_t modifiers) = 0;
  // Forgets the held keys; returns whether the hotkey counted as held.
  virtual bool reset_voice_hotkey_state() = 0;
  // The hook's record of the keys the user holds, which the chord and its
  // release monitor read; null when the hook goes.
  virtual void read_user_held_keys(const input::UserHeldKeys* /*record*/) {}
  [[nodiscard]] virtual bool voice_hotkey_held() const = 0;
};

// The AI, screenshot and clipboard-history hotkey matchers and the key
// remap rules: the callback's steps between dictation and the engine.
class HotkeyAndRemapSteps {
 public:
  virtual ~HotkeyAndRemapSteps() = default;
  virtual void apply(const HookSettings& settings, const config::GeneralConfig& general) = 0;
  // The Win key is handled by the hook because the clipboard-history hotkey
  // uses it and could not be registered.
  [[nodiscard]] virtual bool win_hotkey_mode() const = 0;
  virtual void start_alt_menu_suppression() = 0;
  // Asked first for every key message that is not the program's own, before
  // the hook counts it as pressed: true when a shortcut these steps started
  // has not been typed yet, so the key waits and is sent again after it.
  virtual bool hold_back(const input::KeyEvent& /*event*/) { return false; }
  // Keys of the user's are held back or on their way back. Any thread.
  [[nodiscard]] virtual bool holding_keys() const { return false; }
  // The last event of such a shortcut came through: the keys may follow.
  virtual void shortcut_end_seen() {}
  // Shortcuts these steps queued during a callback wake their worker only
  // once the callback has returned: true while such a wake-up is due.
  [[nodiscard]] virtual bool worker_wake_due() const = 0;
  virtual void wake_worker() = 0;
  // True: swallow.
  virtual bool match_hotkeys(const input::KeyEvent& event) = 0;
  virtual bool win_key_and_clipboard_release(const input::KeyEvent& event) = 0;
  virtual bool key_down_rules(const input::KeyEvent& event) = 0;
  virtual bool key_up_rules(const input::KeyEvent& event) = 0;
  // The hook forgets what it believed about held keys.
  virtual void reset_trackers() = 0;
  // On the hook thread: input went by that no hook saw, and the user may
  // have let go of keys there. Chords believed held (Win owned by the hook,
  // a hotkey's keys) are forgotten.
  virtual void forget_held_chords() { reset_trackers(); }
};

// The global hotkeys' side of an AI hotkey that the system would not
// register for the program (a chord with Ctrl or Shift, or one another
// program owns and the user let the hook take over): true when `pressed`
// (the key-down with the modifiers the user holds) is exactly that chord and
// its action was asked for. Never waits.
class AiHotkeyFromHook {
 public:
  virtual ~AiHotkeyFromHook() = default;
  virtual bool handle_ai_hotkey_from_hook(const input::HotkeyParts& pressed) = 0;
};

// The program types some shortcuts as several events, each sent on its own,
// and a key the user types between two of them would land inside the
// shortcut (a letter between Alt down and Alt up is a menu key, not text).
// While such a shortcut is typed the user's keys wait and are sent again,
// in their order, right after it.
class ShortcutKeyHold {
 public:
  virtual ~ShortcutKeyHold() = default;
  // Before the shortcut's first event, on the thread that types it: true
  // when the user's keys now wait; false when another hold still runs.
  virtual bool hold_keys_for_shortcut() = 0;
  // After its last event was sent, when hold_keys_for_shortcut gave true.
  // The keys follow once the hook has seen the shortcut go through, not at
  // once: sent events reach the hook a moment later, and a key that came in
  // between would still land inside the shortcut.
  virtual void shortcut_typed() = 0;
  // A mouse button's press or release, as the hold's step for keys takes it:
  // true when it waits, behind the keys before it, until they are sent again.
  virtual bool hold_back_click(const input::KeyEvent& click) = 0;
  // A job the hold posted from inside a callback is run, once it returned.
  virtual void wake_worker() = 0;
};

class ModifierFailsafe {
 public:
  virtual ~ModifierFailsafe() = default;
  virtual void set_enabled(bool enabled) = 0;
  // The program is about to type (a worker was woken for it): a key-up the
  // hooks miss from now on must be looked for closely. Never from inside a
  // callback.
  virtual void look_closely() {}
};

class HookHealth {
 public:
  virtual ~HookHealth() = default;
  virtual void emit_hook_status() = 0;
  virtual void report_slow_callback(std::string_view hook, std::uint64_t milliseconds) = 0;
};

class PassiveNeighbours final : public HotkeyCapture,
                                public ProgramWindows,
                                public VoiceDictationHotkey,
                                public HotkeyAndRemapSteps,
                                public ModifierFailsafe,
                                public HookHealth {
 public:
  [[nodiscard]] bool active() const override { return false; }
  void feed(platform::VirtualKey, std::uint32_t, bool, bool, bool, bool) override {}
  [[nodiscard]] std::optional<PublishedWindow> find(std::string_view) const override { return std::nullopt; }
  void hide(std::string_view) override {}
  void reset_screenshot_editor_session() override {}
  void cancel_region_capture() override {}
  bool handle_voice_hotkey_event(const VoiceHotkeyEvent&, std::uint32_t) override { return false; }
  bool reset_voice_hotkey_state() override { return false; }
  [[nodiscard]] bool voice_hotkey_held() const override { return false; }
  void apply(const HookSettings&, const config::GeneralConfig&) override {}
  [[nodiscard]] bool win_hotkey_mode() const override { return false; }
  void start_alt_menu_suppression() override {}
  bool match_hotkeys(const input::KeyEvent&) override { return false; }
  bool win_key_and_clipboard_release(const input::KeyEvent&) override { return false; }
  bool key_down_rules(const input::KeyEvent&) override { return false; }
  bool key_up_rules(const input::KeyEvent&) override { return false; }
  void reset_trackers() override {}
  [[nodiscard]] bool worker_wake_due() const override { return false; }
  void wake_worker() override {}
  void set_enabled(bool) override {}
  void emit_hook_status() override {}
  void report_slow_callback(std::string_view, std::uint64_t) override {}
};

struct HookNeighbours {
  HotkeyCapture& capture;
  ProgramWindows& windows;
  VoiceDictationHotkey& voice;
  HotkeyAndRemapSteps& hotkeys;
  ModifierFailsafe& failsafe;
  HookHealth& health;

  static HookNeighbours all(PassiveNeighbours& passive) {
    return {passive, passive, passive, passive, passive, passive};
  }
};

}  // namespace velutrin::keyboard_hook
