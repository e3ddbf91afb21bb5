// The modifier failsafe: a background pass every 35 ms that compares what the
// keyboard hook believes held (its modifier class flags) with what the user
// holds. A class the hook believes held while none of its keys is down, for
// 450 ms (80 ms for Win), is stuck: the failsafe sends a key-up for each key
// of the class, so the system stops treating them as down, and clears the
// hook's flag.
//
// Each pass also has the unseen-input watch look at the session's last
// input. When it finds input that no hook of the program saw (the lock
// screen, a consent prompt, an elevated window in front), also while the
// program itself types, that input may have been the key-up of a modifier
// the user held: the hook's record then drops every held key it cannot
// confirm, so no letter becomes a shortcut and no chord stays held for a
// user who let go, and the failsafe lets go of those the system still
// believes down.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "input/key_injector.h"
#include "input/modifier_keys.h"
#include "keyboard_hook/hook_neighbours.h"
#include "input/unseen_input_watch.h"
#include "platform/key_state.h"

namespace velutrin::modifier_failsafe {

inline constexpr Millis kPassInterval{35};
// While the program types (and for `kTypingTail` after its last key), or
// holds the user's keys back, the watch is looked at this often, so that a
// key-up a moment before the program's or the user's next key is not hidden
// by it. A key the user holds on afterwards is looked at once a pass: close
// looks for as long as a key stays held would wake the processor 250 times
// a second.
inline constexpr Millis kCloseLookInterval{4};
// How long after the program's last send it still counts as typing.
inline constexpr Millis kTypingTail{100};
// After unseen input was found, the record is cleared of unconfirmed keys
// again at every pass for this long: a key the program pressed again from
// keys it had taken for sending before the finding (a replayed key-down)
// comes back after it.
inline constexpr Millis kForgetAgainFor{200};

// The keyboard hook's view of the four classes.
struct HookModifierView {
  std::function<bool(input::ModifierClass)> flag_set;
  std::function<void(input::ModifierClass)> clear_flag;
  // The hook swallowed a key-down of the class and has not seen its key-up:
  // the user holds the key though the physical state (which only counts
  // events no hook swallowed) says it is up.
  std::function<bool(input::ModifierClass)> swallowed_down;
  // Input went by unseen where the finding says: the held keys the system
  // cannot confirm are dropped; returns them.
  std::function<std::vector<platform::VirtualKey>(const input::UnseenInputWatch::Finding&)> forget_unconfirmed;
  // The user's keys are held back behind the program's typing: a missed
  // key-up now would hide behind it. None: never.
  std::function<bool()> keys_at_risk;
};

struct ModifierFailsafePorts {
  platform::KeyState& key_state;
  input::KeyInjector& injector;
  const Clock& clock;
  Sleeper& sleeper;
  HookModifierView hook;
  // Finds input no hook saw; null: unseen input is not looked for.
  input::UnseenInputWatch* unseen_input{nullptr};
};

class ModifierFailsafe final : public keyboard_hook::ModifierFailsafe {
 public:
  explicit ModifierFailsafe(ModifierFailsafePorts ports);
  ~ModifierFailsafe() override;
  ModifierFailsafe(const ModifierFailsafe&) = delete;
  ModifierFailsafe& operator=(const ModifierFailsafe&) = delete;

  // Starts the pass thread the first time; later calls succeed at once.
  Status start(Spawner& spawner);
  // Ends and joins the thread (also done when the object ends).
  void stop();

  // The published switch; on until the first apply.
  void set_enabled(bool enabled) override { enabled_.store(enabled); }
  // Wakes the pass thread, which then looks as often as the moment needs.
  void look_closely() override {
    if (wake_) wake_->notify();
  }
  // After release_all_modifiers: nothing counts as suspicious any more.
  void clear_timers();
  // One pass, as the thread runs it every 35 ms.
  void run_pass();
 private:
  void run();
  [[nodiscard]] bool looking_closely() const;
  // With the timers' lock held.
  void look_for_unseen_input();
  ModifierFailsafePorts ports_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> started_{false};
  std::mutex mutex_;  // the timers, for a whole pass
  std::array<std::optional<Millis>, 4> suspicious_since_{};
  // The last finding of unseen input, applied again until `until`.
  struct Unseen {
    input::UnseenInputWatch::Finding after;
    Millis until;
  };
  std::optional<Unseen> unseen_;
  std::unique_ptr<WakeSignal> wake_;
  std::atomic<bool> stopping_{false};
  Thread thread_;
};

}  // namespace velutrin::modifier_failsafe
