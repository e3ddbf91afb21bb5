// Input that reached the session but none of the program's hooks: a key-up
// the lock screen, a consent prompt or an elevated window in front took, or
// a key another program's hook swallowed. The session only tells when its
// last input came (GetLastInputInfo, which counts an event before the hooks
// see it). Each hook notes that time at every event it sees. Whoever looks
// later and finds a time no hook noted has met input on its way to a hook,
// or input no hook will ever see: when no hook has noted that time within
// one pass of the failsafe, the input went by unseen.
//
// On a busy PC the system offers an event to the hooks late, up to its hook
// time-out after it counted it: a doubt stands that long, unless an event
// counted later reaches a hook of the user's first (the system offers them
// one at a time, in order), which shows the doubted one went by unseen.
//
// The program looks right before each of its own sends as well as at the
// failsafe's passes, so a key-up the user lets go of while the program types
// is found like one in a quiet moment: the program's own keys, which move the
// same time, never hide the user's. What no look can tell apart is input in
// the same tick as an event a hook saw, after it and before the next look.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

#include "common/clock.h"
#include "platform/last_input.h"

namespace velutrin::input {

class UnseenInputWatch {
 public:
  UnseenInputWatch(platform::LastInput& last_input, const Clock& clock) : last_input_(last_input), clock_(clock) {}

  // Where in the events the hooks saw input went by unseen: after this many
  // of the program's own, and of the user's.
  struct Finding {
    std::uint64_t program_events;
    std::uint64_t user_events;
  };
  struct Seen {
    // How many of the program's own events the hooks have seen, this one
    // included, and of the user's.
    std::uint64_t program_events;
    std::uint64_t user_events;
    // The input a look doubted went by unseen: this event came after it (the
    // system offers events to the hooks one at a time, in order), and no
    // hook saw it.
    std::optional<Finding> unseen;
  };
  // A hook sees an event stamped `event_time` (the tick the system counted
  // it at; none: the system gave no record); `program_input`: one the program injected itself. On a hook
  // thread: never waits.
  Seen hook_saw(bool program_input, std::optional<std::uint32_t> event_time);
  // How many of the program's own events the hooks have seen.
  [[nodiscard]] std::uint64_t program_events_seen() const { return program_seen_.load(); }

  // Around every send of the program's input; never on a hook thread.
  void before_program_input() { look(); }
  void after_program_input();
  // Called after each of the program's sends (the failsafe, to look closely
  // from then on); it must not send.
  void on_program_input(std::function<void()> listener) {
    const std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
  }
  // The program sent input within the last `span`.
  [[nodiscard]] bool program_typed_within(Millis span) const {
    return clock_.monotonic() - Millis(last_sent_ms_.load()) < span;
  }

  // Looks at the session's last input now (the failsafe, every pass).
  void look();
  // Input went by unseen, where in the events the hooks saw. Taken once.
  [[nodiscard]] std::optional<Finding> take_unseen();
  // The last look doubted input the session counted: it may still be on its
  // way to a hook that runs late.
  [[nodiscard]] bool doubting() {
    const std::lock_guard lock(mutex_);
    return suspicion_.has_value();
  }

  // How long an event counted in the session's last input may take to
  // reach the hooks: on a busy PC the system offers it to them as late as
  // its hook time-out (LowLevelHooksTimeout, 300 ms when not set), and past
  // it the event goes on without them. Only then, or once a later event
  // reached a hook first, did it go by unseen.
  static constexpr Millis kWayToTheHooks{300};

 private:
  struct Suspicion {
    std::uint32_t tick;
    Finding after;
    Millis since;
  };
  // A tick and a bit saying it is there, in one word so a reader never sees
  // a tick without its bit.
  static constexpr std::uint64_t kPresent = std::uint64_t{1} << 32U;
  [[nodiscard]] static std::uint64_t word(std::uint32_t tick) { return kPresent | tick; }

  platform::LastInput& last_input_;
  const Clock& clock_;
  // Written by the hooks.
  std::atomic<std::uint64_t> seen_tick_{0};
  std::atomic<std::uint64_t> program_seen_{0};
  std::atomic<std::uint64_t> user_seen_{0};
  std::atomic<std::uint64_t> suspect_matched_{0};
  // The tick a look doubts, for the hooks to compare with; 0: none. Stored
  // after `suspect_program_seen_`.
  std::atomic<std::uint64_t> suspect_tick_{0};
  std::atomic<std::uint64_t> suspect_program_seen_{0};
  std::atomic<std::uint64_t> suspect_user_seen_{0};
  // The doubted tick a later event passed on its way to a hook.
  std::atomic<std::uint64_t> suspect_passed_{0};
  // The session's last input right after the program's last send: a system
  // that counts an event only once the hooks let it through has it there.
  std::atomic<std::uint64_t> sent_tick_{0};
  std::atomic<std::int64_t> last_sent_ms_{std::numeric_limits<std::int32_t>::min()};

  std::mutex listener_mutex_;  // held only while the listener is set or called
  std::function<void()> listener_;
  std::mutex mutex_;  // the looks
  std::optional<std::uint32_t> looked_tick_;
  std::uint64_t looked_user_seen_{0};
  std::optional<Suspicion> suspicion_;
  std::optional<Finding> unseen_after_;
};

}  // namespace velutrin::input
