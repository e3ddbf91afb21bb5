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
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "autoswitch/engine_state.h"
#include "input/key_event.h"

namespace velutrin::autoswitch {

enum class HeldKeysPhase : std::uint8_t { idle, retyping, draining, replaying };

// What the hook does with a key, and whether the held keys should now be sent.
struct HoldDecision {
  bool hold{false};
  bool release_due{false};
  friend bool operator==(const HoldDecision&, const HoldDecision&) = default;
};

// The keys taken for one replay; `serial` names the batch.
struct ReplayBatch {
  std::vector<DeferredKeyMessage> keys;
  std::uint64_t serial{0};
};

class HeldKeys {
 public:
  // Starts a re-typing: false when one already runs (it is not queued).
  // Allowed while a replay comes back: the replayed keys not yet seen are
  // then held again, behind the new re-typing.
  [[nodiscard]] bool claim();

  // The hold-back step of the hook, for key messages.
  [[nodiscard]] HoldDecision route(const input::KeyEvent& event);

  // Holds the key that made the engine claim (Tab or Enter after a word),
  // ahead of every key typed after it.
  void hold_claimed(const input::KeyEvent& event);
  // Key-downs for the modifiers the user still holds, which the re-typing
  // let go of: they go out first with the next replay, ahead of every held key.
  void press_again_first(const std::vector<DeferredKeyMessage>& modifiers);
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
  // Batch `serial` did not come back in time (another program's hook may
  // have taken a key): stop waiting for it. True when a release is due.
  [[nodiscard]] bool give_up_waiting(std::uint64_t serial);

  // The session reset: held key-downs are dropped; key-ups stay, or their
  // keys would stay down in the application.
  void drop_key_downs();

  [[nodiscard]] bool active() const;
  [[nodiscard]] HeldKeysPhase phase() const;
  [[nodiscard]] std::size_t size() const;

 private:
  bool push_locked(std::vector<DeferredKeyMessage>& queue, const input::KeyEvent& event);
  // With every replayed key back: idle when nothing is held, else a release is due.
  bool settle_locked();
  [[nodiscard]] bool empty_locked() const { return returned_.empty() && typed_.empty(); }
  // Waiting for replayed keys to come back.
  [[nodiscard]] bool waiting_locked() const;

  mutable std::mutex mutex_;
  HeldKeysPhase phase_{HeldKeysPhase::idle};
  // Replayed keys held again because a new re-typing started: they were
  // typed before everything in typed_.
  std::vector<DeferredKeyMessage> returned_;
  std::vector<DeferredKeyMessage> typed_;
  std::size_t in_flight_{0};
  std::uint64_t serial_{0};
  bool release_requested_{false};
};

}  // namespace velutrin::autoswitch
