// The modifier failsafe: a background pass every 35 ms that compares what the
// keyboard hook believes held (its modifier class flags) with what the user
// holds. A class the hook believes held while none of its keys is down, for
// 450 ms (80 ms for Win), is stuck: the failsafe sends a key-up for each key
// of the class, so the system stops treating them as down, and clears the
// hook's flag.
//
// Each pass also asks the system when the session last had input. When that
// time moved while the program's hooks saw no event, over two passes (an
// event on its way to a hook reaches it within one), input went by that no
// hook saw (the lock screen, a consent prompt, an elevated window in front),
// and it may have been the key-up of a modifier the user held: the hook's
// record then drops every held key it cannot confirm, so no letter becomes
// a shortcut and no chord stays held for a user who let go.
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
#include "platform/key_state.h"
#include "platform/last_input.h"

namespace velutrin::modifier_failsafe {

inline constexpr Millis kPassInterval{35};

// The keyboard hook's view of the four classes.
struct HookModifierView {
  std::function<bool(input::ModifierClass)> flag_set;
  std::function<void(input::ModifierClass)> clear_flag;
  // The hook swallowed a key-down of the class and has not seen its key-up:
  // the user holds the key though the physical state (which only counts
  // events no hook swallowed) says it is up.
  std::function<bool(input::ModifierClass)> swallowed_down;
  // How many events the program's hooks have seen.
  std::function<std::uint64_t()> events_seen;
  // Input went by unseen: the held keys the system cannot confirm are
  // dropped; returns them.
  std::function<std::vector<platform::VirtualKey>()> forget_unconfirmed;
};

struct ModifierFailsafePorts {
  platform::KeyState& key_state;
  input::KeyInjector& injector;
  const Clock& clock;
  Sleeper& sleeper;
  HookModifierView hook;
  // When the session last had input; null: unseen input is not looked for.
  platform::LastInput* last_input{nullptr};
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
  // After release_all_modifiers: nothing counts as suspicious any more.
  void clear_timers();
  // One pass, as the thread runs it every 35 ms.
  void run_pass();

 private:
  void run();
  // With the timers' lock held.
  void look_for_unseen_input();

  ModifierFailsafePorts ports_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> started_{false};
  std::mutex mutex_;  // the timers, for a whole pass
  std::array<std::optional<Millis>, 4> suspicious_since_{};
  // What the last pass found: the session's last input and the hooks' count.
  std::optional<std::uint32_t> last_input_;
  std::uint64_t events_seen_{0};
  // The last input moved at the previous pass with no event seen.
  bool unseen_suspected_{false};
  std::unique_ptr<WakeSignal> wake_;
  std::atomic<bool> stopping_{false};
  Thread thread_;
};

}  // namespace velutrin::modifier_failsafe
