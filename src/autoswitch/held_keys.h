// The user's keys held back while a word is re-typed, and the state that says
// whether keys are held, as one object under one lock: "hold this key back,
// or tell me it may pass" and "give me what was held" are each one step, so
// no key can slip between a check and a queue.
//
// Phases:
//   idle       keys pass;
//   retyping   a re-typing runs: the user's keys are held;
//   draining   the re-typing has ended, but keys of an earlier replay that
//              it interrupted are still coming back: they and every other
//              key are held, so the earlier ones are sent again first;
//   replaying  the held keys were sent again, marked as replayed. Replayed
//              keys pass; any other key is still held until every replayed
//              key has come back through the hook, because a key the hook
//              sees before that may have been typed before the replay was
//              sent and would otherwise overtake it.
//
// What the hold sent is back once its return mark is (see RETURN_MARK_KEY):
// on a busy PC the hooks run late and the system's queue can hold the keys
// for seconds, so no fixed time says they are lost; a key that has not come
// back when the mark does, another program's hook took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "autoswitch/engine_state.h"
#include "input/alt_menu_guard.h"
#include "input/key_event.h"
#include "input/own_input_markers.h"

namespace velutrin::autoswitch {

enum class HeldKeysPhase : std::uint8_t { idle, retyping, draining, replaying };

// What the hook does with a key, and whether the held keys should now be sent.
struct HoldDecision {
  bool hold{false};
  bool release_due{false};
  friend bool operator==(const HoldDecision&, const HoldDecision&) = default;
};

// Where a turn of the program's typing stands: it is the caller's, it is
// next once the held keys settle, or turns asked for before wait first.
enum class TurnState : std::uint8_t { granted, next, waiting };

// The keys taken for one replay; `serial` names the batch, and `mark` the
// return mark to send after its keys.
struct ReplayBatch {
  std::vector<DeferredKeyMessage> keys;
  std::uint64_t serial{0};
  std::uint16_t mark{0};
};

// A held key as it goes out again, with `marker`: a Unicode character
// another program typed goes out as one again, its character in the scan code.
[[nodiscard]] platform::KeyEvent replay_event(const DeferredKeyMessage& key, std::uint64_t marker);
// The held keys and clicks as they go out again, in their order, with
// `marker`, and the menu kept shut by `guard` (see AltMenuGuard). A click
// goes out where the pointer is then; the time it was held is far too short
// for a hand to move it far.
[[nodiscard]] std::vector<platform::InputRecord> replay_records(std::span<const DeferredKeyMessage> held,
                                                               std::uint64_t marker, input::AltMenuGuard& guard);

class HeldKeys {
 public:
  // `replay_marker`: the extra information of the keys this hold sends
  // again. Keys a hold before this one in the hook sent again are typed keys
  // to this one. `later_hold_marker`: that of a hold the hook asks after this
  // one, whose keys passed this hold before they were held there: they are
  // older than any key this hold holds, and pass.
  explicit HeldKeys(std::uint64_t replay_marker = input::REPLAY_INPUT_MARKER,
                    std::optional<std::uint64_t> later_hold_marker = std::nullopt)
      : replay_marker_(replay_marker), later_hold_marker_(later_hold_marker) {}

  // Starts a re-typing: false when one already runs (it is not queued).
  // Allowed while a replay comes back: the replayed keys not yet seen are
  // then held again, behind the new re-typing.
  [[nodiscard]] bool claim();

  // The same for the program's own typing (a paste, a remapped shortcut),
  // which must not overtake a key sent again and still on its way. It asks
  // once and gets its place in line (turns come in the order asked for),
  // then asks claim_turn() again until it is granted: at once when it is
  // next and nothing is held or on its way back; otherwise its turn comes
  // the moment everything on its way back has come, and the keys held then
  // wait for its typing instead of going out first (while the user types
  // on, a turn that waited for nothing to be held would never come). Keys
  // held when the first waiting turn asked were typed before it: they go
  // out, and come back, first. A re-typing claimed before the caller takes
  // the turn goes first: its word was typed before.
  [[nodiscard]] std::uint64_t ask_for_turn();
  // From the hook, at one of this hold's keys sent again that starts the
  // program's typing (a remapped shortcut): its turn is asked for there, in
  // one step with the keys still on their way back, which were typed after
  // that key: they, and every key held now, wait for the turn's typing.
  // None when nothing of this hold is on its way back, or turns asked for
  // before still wait; ask as ever then.
  [[nodiscard]] std::optional<std::uint64_t> ask_for_turn_at_replayed_key();
  [[nodiscard]] TurnState claim_turn(std::uint64_t ticket);
  // The caller stops waiting for its turn: true when it had come meanwhile,
  // and the turn is the caller's all the same.
  [[nodiscard]] bool withdraw_turn_request(std::uint64_t ticket);

  // The hold-back step of the hooks, for key messages and mouse button
  // presses and releases (a click waits with the keys typed before it, or a
  // Ctrl pressed before it reaches the window after it).
  [[nodiscard]] HoldDecision route(const input::KeyEvent& event);

  // How many keys other than modifiers went down through route(): a text
  // that ended at one count still ends the document while the count stays.
  [[nodiscard]] std::uint64_t keys_pressed() const;
  // A claim while nothing is held or on its way back (or a turn came that
  // nobody took yet), only while no such key went down since `keys_pressed`
  // read `pressed`: in one step, so a key pressed after it is held instead.
  [[nodiscard]] bool claim_if_no_key_since(std::uint64_t pressed);

  // One of this hold's keys sent again came back and another hold took it
  // (the keys after a remapped shortcut wait in its own hold): it is no
  // longer on its way back. True when a release is now due.
  [[nodiscard]] bool taken_elsewhere(const input::KeyEvent& event);

  // Holds the key that made the engine claim (Tab or Enter after a word),
  // ahead of every key typed after it.
  void hold_claimed(const input::KeyEvent& event);
  // Takes back the key hold_claimed held, when the re-typing types it
  // itself; only the claimed key, still first in its queue, is removed.
  void withdraw_claimed(const input::KeyEvent& event);

  // The re-typing has ended (`retyping_ended`), or a release fell due: takes
  // every held key, those that came back from an earlier replay first, for
  // one replay batch. With nothing held and nothing on its way back the
  // phase becomes idle. A release that falls due while a newer re-typing
  // runs takes nothing: that re-typing releases everything when it ends.
  // While an interrupted replay is still coming back it takes nothing
  // either: the last of those keys makes the release due.
  [[nodiscard]] ReplayBatch take_for_replay(bool retyping_ended);
  // Of batch `serial`, `count` keys were never sent: they will not come back.
  [[nodiscard]] bool unsent(std::uint64_t serial, std::size_t count);
  // A new return mark, to send after what the hold is to wait for beyond a
  // batch (a re-typing's own keys): until it comes back, the keys typed
  // meanwhile are held.
  [[nodiscard]] std::uint16_t new_return_mark();
  // The event that carries return mark `mark`.
  [[nodiscard]] platform::KeyEvent mark_event(std::uint16_t mark) const;
  // Stop waiting for mark `mark` and what was sent before it: it could not be
  // sent, or did not come back in a time no busy PC takes (another
  // program's hook took it). True when a release is due.
  [[nodiscard]] bool give_up_mark(std::uint16_t mark);

  // The user may have let go of modifiers where no hook saw it: every held
  // modifier key-down without its key-up gets one at the end, so the replay
  // leaves no modifier down that nobody holds. Keys held under it keep it;
  // one with no key under it loses its key-down instead (its press and
  // release would be a tap, and a tap of Alt or Win opens a menu). Not those
  // in `pressed_after`: the user pressed them after that moment, and a
  // key-up would have shown.
  void close_held_modifiers(std::span<const platform::VirtualKey> pressed_after);

  // The session reset: held key-downs are dropped; key-ups stay, or their
  // keys would stay down in the application.
  void drop_key_downs();

  [[nodiscard]] bool active() const;
  [[nodiscard]] HeldKeysPhase phase() const;
  [[nodiscard]] std::size_t size() const;

 private:
  bool push_locked(std::vector<DeferredKeyMessage>& queue, const input::KeyEvent& event);
  // One of this hold's own keys, sent again, coming back.
  [[nodiscard]] bool came_back(const input::KeyEvent& event) const {
    return event.injected && event.extra_info == replay_marker_;
  }
  // With every replayed key back: a turn asked for comes; else idle when
  // nothing is held, else a release is due.
  bool settle_locked();
  // The program's typing gets its turn: keys held from now on wait for it.
  void grant_turn_locked();
  // The turn was taken or given up: the next one asked for is next.
  void serve_next_locked();
  [[nodiscard]] bool turns_waiting_locked() const { return turns_served_ + withdrawn_.size() < turns_asked_; }
  // A turn is asked for and has not come yet.
  [[nodiscard]] bool turn_requested_locked() const { return turns_waiting_locked() && !turn_granted_; }
  // A re-typing, or the program's typing, takes the hold: false while
  // another runs. A turn that came but was not yet taken gives way to a
  // re-typing and stays asked for.
  [[nodiscard]] bool take_locked(bool any_phase);
  // Replayed keys, or a return mark the hold waits for, are still on their way back.
  [[nodiscard]] bool returning_locked() const { return in_flight_ > 0 || awaited_mark_.has_value(); }
  [[nodiscard]] static bool is_return_mark(const input::KeyEvent& event) {
    return event.injected && event.key_up && event.vk == input::RETURN_MARK_KEY;
  }
  // Everything sent before mark `mark` is past the hooks; true when a release is due.
  bool mark_passed_locked(std::uint16_t mark);
  [[nodiscard]] bool empty_locked() const { return returned_.empty() && typed_.empty(); }
  // Waiting for replayed keys to come back.
  [[nodiscard]] bool waiting_locked() const;

  const std::uint64_t replay_marker_;
  const std::optional<std::uint64_t> later_hold_marker_;
  mutable std::mutex mutex_;
  HeldKeysPhase phase_{HeldKeysPhase::idle};
  // Replayed keys held again because a new re-typing started: they were
  // typed before everything in typed_.
  std::vector<DeferredKeyMessage> returned_;
  std::vector<DeferredKeyMessage> typed_;
  std::size_t in_flight_{0};
  // Numbers of the last return mark sent and the last one back. A batch's
  // mark is waited for only while keys of the batch are; a re-typing's, until
  // it is back.
  std::uint16_t marks_sent_{0};
  std::uint16_t marks_seen_{0};
  std::optional<std::uint16_t> awaited_mark_;
  std::uint64_t serial_{0};
  bool release_requested_{false};
  // The program's typing asks for its turn; the turn came and is not yet
  // taken; how many of the keys held (from the front) were typed before
  // the turn was asked for, and go out before it.
  bool turn_granted_{false};
  std::size_t held_before_turn_{0};
  // The turns asked for and served, in order; turns given up before theirs came.
  std::uint64_t turns_asked_{0};
  std::uint64_t turns_served_{0};
  std::vector<std::uint64_t> withdrawn_;
  // The turn asked for at a replayed key: until it is served, this hold's
  // keys coming back are held again, behind it.
  std::optional<std::uint64_t> turn_at_replayed_key_;
  std::uint64_t keys_pressed_{0};
};

}  // namespace velutrin::autoswitch
