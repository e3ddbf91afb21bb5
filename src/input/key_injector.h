// The primitives with which the program types: releasing every modifier,
// chords, the Ctrl+A/C/V chords, the Alt-menu suppression, Unicode text, and
// waiting for the user to let go of a hotkey. Every event carries
// OWN_INPUT_MARKER and goes out through its own send_input call unless said
// otherwise. The primitives sleep between events, so they run on worker
// threads, never inside a hook callback. Once given the program's typing
// turns, each sequence that types (everything but a bare release or key-up)
// takes its turn there, so none lands inside a re-typing or another
// sequence. The result of send_input is not looked at: an event the system
// refuses is lost and the sequence goes on.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/sleeper.h"
#include "input/typing_turns.h"
#include "platform/input_injection.h"
#include "platform/key_state.h"

namespace velutrin::input {

// Where injected text goes. A terminal runs what it is given, so text for a
// terminal carries no line breaks or other control characters as keystrokes.
enum class TextTarget { editor, terminal };

class KeyInjector {
 public:
  KeyInjector(platform::InputInjection& injection, platform::KeyState& key_state, const Clock& clock,
              Sleeper& sleeper);

  // Called after every release_all_modifiers, on the releasing thread: the
  // keyboard hook forgets its modifier classes, the failsafe its timers.
  // Listeners must not forget which keys the user still physically holds:
  // the release changes what the system believes, not what the user does.
  void add_release_listener(std::function<void()> listener);
  // The one ordered path every typing sequence goes through from now on;
  // null: none (each sequence goes out at once).
  void type_through(TypingTurns* turns) { turns_.store(turns); }
  // Runs `typing` as one turn on that path: whatever the calls inside it
  // type (each of which would otherwise take a turn of its own) goes out
  // together, and nothing else the program types lands between them.
  void type_in_one_turn(const std::function<void()>& typing) { in_turn(typing); }
  // The same in a turn asked for from the hook (see TypingTurns).
  void type_in_one_turn(const std::function<void()>& typing, std::optional<std::uint64_t> asked) {
    in_turn(typing, asked);
  }
  [[nodiscard]] std::optional<std::uint64_t> ask_for_turn_at_replayed_key() {
    TypingTurns* const turns = turns_.load();
    return turns != nullptr ? turns->ask_for_turn_at_replayed_key() : std::nullopt;
  }
  void give_up_turn(std::uint64_t ticket) {
    if (TypingTurns* const turns = turns_.load()) turns->give_up_turn(ticket);
  }

  // Eleven key-ups (Ctrl, Alt, Shift, Win, generic and sided), each its own
  // call, no pause; then the listeners.
  void release_all_modifiers();
  // Release; each key down in order with 8 ms after each; each key up in
  // reverse order with 8 ms after each; release.
  void send_key_chord(std::span<const platform::VirtualKey> keys);
  // The same without any pause: for a remapped mouse button or wheel notch,
  // where the user expects the shortcut at once.
  void send_key_chord_at_once(std::span<const platform::VirtualKey> keys);
  // One key-up on its own, with nothing released before or after: lets go of
  // a key the system still believes held.
  void send_key_up(platform::VirtualKey key) { send_one(key, true); }
  // Key-ups for keys nobody is known to hold (the failsafe's), one call
  // each; Alt and Win key-ups go between a Ctrl down and up of the
  // program's, in one call, so the window does not take them for Alt or
  // Win tapped alone and open its menu bar or the Start menu.
  void let_go_of_unheld_keys(std::span<const platform::VirtualKey> keys);
  // Events a rule builds itself (its own keys, a click), sent as they are in
  // one call: typing like any other, in the turn it is part of.
  void send_events(std::span<const platform::InputRecord> records);
  // Release; Ctrl down; 8 ms; key down; 12 ms; key up; 8 ms; Ctrl up; release.
  void send_ctrl_chord(platform::VirtualKey key);
  // Release; Ctrl down; 10 ms; key down; 10 ms; key up; 10 ms; Ctrl up; release.
  void send_ctrl_a();
  void send_ctrl_c();
  void send_ctrl_v();
  // Ctrl down; 4 ms; key-ups of Alt, left Alt, right Alt; 4 ms; Ctrl up. A
  // Ctrl between Alt's press and release keeps the menu bar from opening.
  void suppress_alt_menu();
  // Release; then every UTF-16 unit of the text as a Unicode key-down and
  // key-up, all in one call; no release after. Empty text: nothing at all.
  void inject_unicode_text(std::string_view text, TextTarget target = TextTarget::editor);
  // Polls the physical state of the modifiers (and of `key` when asked) every
  // 10 ms; true once none is down, false after 3 s.
  bool wait_for_hotkey_release(bool check_key, platform::VirtualKey key);

 private:
  void send_one(platform::VirtualKey key, bool key_up);
  void send_ctrl_with(platform::VirtualKey key);
  void send_ctrl_with_now(platform::VirtualKey key);
  void send_chord(std::span<const platform::VirtualKey> keys, int pause_ms);
  void sleep_ms(int ms);
  void in_turn(const std::function<void()>& typing, std::optional<std::uint64_t> asked = std::nullopt);

  platform::InputInjection& injection_;
  platform::KeyState& key_state_;
  const Clock& clock_;
  Sleeper& sleeper_;
  std::mutex listeners_mutex_;
  std::vector<std::function<void()>> release_listeners_;
  std::atomic<TypingTurns*> turns_{nullptr};
};

// The text a terminal may receive as keystrokes: line breaks and tabs become
// spaces, other control characters are dropped.
[[nodiscard]] std::u16string text_for_terminal(std::u16string_view text);

}  // namespace velutrin::input
