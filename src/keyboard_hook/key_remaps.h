// The keyboard remaps and chord actions the hook applies between the hotkey
// matchers and the engine: Alt with a letter acting as Ctrl with it, the
// Ctrl+Win and Win chords, Caps Lock held off, Ctrl+Alt+Shift+Backspace
// letting go of every modifier, and the Win key taken over when the
// clipboard-history hotkey uses Win but the system refused to register it.
//
// The rule checks run on the hook thread and only read the published table,
// atomics and the key state; whatever must be typed is handed to one owned
// worker thread, so the callback never waits and the replacement keys go out
// in the order the user pressed the originals. Every injected event carries
// the program's own marker, so the hook passes it on without remapping it
// again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "autoswitch/engine_worker.h"
#include "autoswitch/held_keys.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "input/alt_menu_guard.h"
#include "input/key_event.h"
#include "input/key_injector.h"
#include "keyboard_hook/hook_hotkey_matchers.h"
#include "keyboard_hook/hook_neighbours.h"
#include "keyboard_hook/key_remap_table.h"
#include "keyboard_hook/published_for_hook.h"
#include "platform/input_injection.h"
#include "platform/key_state.h"
#include "platform/window_system.h"

namespace velutrin::keyboard_hook {

// What the hook's own hotkeys start. Each is called on the remaps' worker,
// never inside the hook callback, and hands its work on at once.
struct HookHotkeyActions {
  std::function<void()> show_clipboard_history;
  std::function<void()> start_region_capture;
};

struct KeyRemapPorts {
  platform::KeyState& key_state;
  platform::InputInjection& injection;
  platform::WindowSystem& windows;
  input::KeyInjector& injector;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  // Whether the user physically holds this modifier key, as the hook saw it.
  // A release of all modifiers by the program does not change it: Alt held
  // over two remapped shortcuts still counts as held for the second.
  std::function<bool(platform::VirtualKey)> physically_down;
  // Whether the window is known to refuse the keys we inject (none: no
  // window is): keys held there for a shortcut could never be given back.
  std::function<bool(platform::Hwnd)> refuses_our_keys;
};

class KeyRemaps final : public HotkeyAndRemapSteps, public ShortcutKeyHold {
 public:
  explicit KeyRemaps(KeyRemapPorts ports);
  KeyRemaps(const KeyRemaps&) = delete;
  KeyRemaps& operator=(const KeyRemaps&) = delete;

  // From the settings apply step, on any thread: the next key sees it.
  void apply(const HookSettings& settings, const config::GeneralConfig& general) override;
  // What the global-hotkey thread learned: a refused clipboard-history
  // hotkey that uses Win makes the hook take over the Win key.
  void set_clipboard_hotkey_registered(bool registered) { clipboard_hotkey_registered_.store(registered); }
  // The global hotkeys, once they exist; null detaches them. Until then a
  // key-down with left Alt alone goes on to the Alt remaps.
  void use_ai_hotkeys(AiHotkeyFromHook* hotkeys) { ai_hotkeys_.store(hotkeys); }
  // What the screenshot and clipboard-history hotkeys open, once it exists;
  // null detaches it. Until then those hotkeys are swallowed and start nothing.
  void use_hotkey_actions(const HookHotkeyActions* actions) { hotkey_actions_.store(actions); }

  [[nodiscard]] bool win_hotkey_mode() const override;
  void start_alt_menu_suppression() override;
  // Keys that arrive between an Alt remap and the moment its shortcut has
  // been typed wait, and are sent again in their order right after it.
  bool hold_back(const input::KeyEvent& event) override;
  // The same for the shortcuts of remapped mouse buttons and wheel tilts,
  // from the thread that types them.
  bool hold_keys_for_shortcut() override;
  void shortcut_typed() override { end_hold_after_shortcut(); }
  bool hold_back_click(const input::KeyEvent& click) override { return hold_back(click); }
  void shortcut_end_seen() override;
  [[nodiscard]] bool holding_keys() const override { return held_.active(); }
  [[nodiscard]] bool worker_wake_due() const override { return worker_.wake_due(); }
  void wake_worker() override { worker_.wake_if_due(); }
  // The screenshot hotkey, and the Win key for the clipboard-history
  // recogniser while the hook owns Win.
  bool match_hotkeys(const input::KeyEvent& event) override;
  bool win_key_and_clipboard_release(const input::KeyEvent& event) override;
  bool key_down_rules(const input::KeyEvent& event) override;
  bool key_up_rules(const input::KeyEvent& event) override;
  void reset_trackers() override;
  void forget_held_chords() override;

  // The rule groups in the order the hook runs them on a key-down; the
  // hotkey matchers of other subsystems go between them.
  bool ctrl_win_and_win_rules(const input::KeyEvent& event, const KeyRemapTable& table);
  bool alt_letter_and_caps_rules(const input::KeyEvent& event, const KeyRemapTable& table);
  bool release_and_win_chord_rules(const input::KeyEvent& event, const KeyRemapTable& table);

  // Chrome and the terminals that paste with Shift+Insert are told apart by
  // the image file name of the foreground window's process; any failure
  // counts as no match. Worker thread only: it opens the process.
  [[nodiscard]] bool foreground_process_is(std::initializer_list<std::string_view> names);

 private:
  enum class Action : std::uint8_t { win_tap, chrome_menu, win_k, alt_f4, win_period, alt_tab, caps_toggle,
                                     release_all, win_chord, apps_key, tab_tap, alt_menu, alt_menu_and_release,
                                     region_capture, clipboard_history, clipboard_history_and_release };
  void post(Action action, platform::VirtualKey key = 0);
  // The clipboard-history hotkey fired in the hook: the window opens on the
  // worker; with Win in the chord every modifier is released after it, and
  // the hook's Win bookkeeping survives that release (the Win press served
  // this hotkey and must not become a tap).
  void open_clipboard_history(bool release_modifiers);
  // The hook serves the clipboard-history hotkey now.
  [[nodiscard]] bool hook_serves_clipboard_hotkey(const KeyRemapTable& table) const {
    return table.hotkeys.clipboard_enabled && !clipboard_hotkey_registered_.load();
  }
  // Key-downs: Win+C while the hook owns Win, then the history recogniser.
  bool clipboard_hotkey_key_down(const input::KeyEvent& event, const KeyRemapTable& table);
  bool win_c_key_up(const input::KeyEvent& event, const KeyRemapTable& table);
  [[nodiscard]] bool clipboard_chord_fired(const input::KeyEvent& event, const KeyRemapTable& table);
  // Hook thread: the user's keys wait from here until the worker has typed
  // what it was just handed.
  [[nodiscard]] bool start_hold();
  // Alt stays held: the menu it would open is suppressed at once, and the
  // shortcut follows on the same job.
  void post_alt_remap(platform::VirtualKey target, const input::KeyEvent& event);
  // The AI hotkey the hook serves for the global hotkeys.
  bool ai_hotkey_from_hook(const input::KeyEvent& event);
  // Worker: sends what was held back while a shortcut was typed.
  void release_held_keys(bool shortcut_typed);
  // After a shortcut typed with the keys held: marks its end, and the keys
  // follow once the hook has seen that mark (or after a while without it).
  void end_hold_after_shortcut();
  // Releases the keys held for shortcut end `end`, once.
  void release_after_shortcut(std::uint64_t end);
  void run(Action action, platform::VirtualKey key);
  void send_keys(std::initializer_list<std::pair<platform::VirtualKey, bool>> keys);

  // Once no hold runs, the keys of plain typing stop asking for one.
  void forget_hold_if_over();

  [[nodiscard]] bool down(platform::VirtualKey vk) const { return ports_.physically_down(vk); }
  [[nodiscard]] bool left_ctrl_win_alone() const;
  [[nodiscard]] bool left_alt_alone() const;
  [[nodiscard]] bool win_held();
  [[nodiscard]] std::int64_t now_ms() const { return ports_.clock.monotonic().count(); }

  KeyRemapPorts ports_;
  PublishedForHook<KeyRemapTable> table_;
  // The one switch win_hotkey_mode() reads from the table, published with
  // it: any thread may ask, and the hook asks on every key.
  std::atomic<bool> clipboard_hotkey_uses_win_{true};
  std::atomic<bool> clipboard_hotkey_registered_{true};

  std::atomic<bool> win_key_pending_{false};
  std::atomic<bool> win_key_used_{false};
  std::atomic<bool> alt_menu_pending_{false};
  // The hook opened the history for Win+C: the C key-up is swallowed too.
  std::atomic<bool> swallow_next_c_up_{false};
  HookHotkeyMatchers matchers_;
  std::atomic<const HookHotkeyActions*> hotkey_actions_{nullptr};
  // When the Tab of a Ctrl+Win+Tab went down, or -1.
  std::atomic<std::int64_t> ctrl_win_tab_started_ms_{-1};
  // The physical key of the Alt remap in progress (its scan code), or -1:
  // its key-up is swallowed, whatever key the remap typed.
  std::atomic<std::int64_t> alt_remap_source_scan_{-1};
  // Alt remaps posted and not yet typed: an auto-repeat adds one only when
  // the worker has caught up, so a held key cannot pile up shortcuts.
  std::atomic<int> alt_remaps_queued_{0};

  std::atomic<AiHotkeyFromHook*> ai_hotkeys_{nullptr};
  // The key of an AI hotkey the hook took, until its key-up: its
  // auto-repeat starts nothing more and its key-up is swallowed too.
  std::atomic<platform::VirtualKey> ai_key_taken_{0};

  // The user's keys held back while a shortcut is typed. Whoever starts a
  // hold sets `may_hold_`; the hook thread clears it once it sees the hold
  // over (and looks again, as a shortcut worker may have started one
  // meanwhile): the keys of plain typing take no lock. The re-typing's hold
  // comes after this one in the hook, so the keys it sends again passed
  // here once already.
  autoswitch::HeldKeys held_{input::SHORTCUT_REPLAY_MARKER, input::REPLAY_INPUT_MARKER};
  std::atomic<bool> may_hold_{false};
  // Keeps the menu closed over the held keys sent again, call after call.
  input::AltMenuGuard menu_guard_;
  // Shortcut ends sent, and the last one whose keys were released.
  std::atomic<std::uint64_t> shortcut_ends_sent_{0};
  std::atomic<std::uint64_t> shortcut_ends_released_{0};

  autoswitch::EngineWorker worker_;
};

}  // namespace velutrin::keyboard_hook
