// How Windows' own timing shows in the simulated session. Each part is off
// until a test turns it on, so a tidy script keeps its millisecond timing;
// `windows()` turns all of them on as a busy Windows PC shows them.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "common/clock.h"

namespace velutrin::sim {

struct SessionTiming {
  // The system timer's tick in microseconds: GetTickCount, GetLastInputInfo
  // and the hooks' event times move only at ticks (15625 on Windows unless a
  // program raised the timer's resolution); 0: every millisecond.
  std::uint32_t tick_us{0};
  // The share of events (percent) that reach the program's hooks late, as
  // on a busy PC where the hook thread is not run at once, and how late
  // (picked per event between the two). The event counts as input when it
  // comes; the system waits for the hook meanwhile, and an event later than
  // the hook time-out goes on without the hook, which the system removes.
  int late_share_percent{0};
  Millis late_min{0};
  Millis late_max{0};
  // LowLevelHooksTimeout; none: the session's own setting stays.
  std::optional<Millis> hook_timeout;
  // A held key repeats after the keyboard delay at the repeat rate, while it
  // is the last key pressed (Windows' defaults: 500 ms, about 30 a second).
  bool auto_repeat{false};
  Millis repeat_delay{500};
  Millis repeat_interval{33};
  // The program's timed waits (sleeps, waits with a time-out) end at the
  // first tick (of `tick_us`, else Windows' own) at or after their deadline.
  bool waits_end_at_ticks{false};
  // Picks the late events.
  std::uint32_t seed{1};

  // Everything on: 15.625 ms ticks, the 300 ms hook time-out Windows keeps
  // when the setting is not there, one event in ten late by up to
  // `late_up_to` (kept under the time-out), auto-repeat at its defaults,
  // waits ending at ticks.
  [[nodiscard]] static SessionTiming windows(Millis late_up_to = Millis(290), std::uint32_t seed = 1) {
    SessionTiming timing;
    timing.tick_us = kWindowsTickUs;
    timing.late_share_percent = 10;
    timing.late_min = Millis(1);
    timing.late_max = late_up_to;
    timing.hook_timeout = kWindowsHookTimeout;
    timing.auto_repeat = true;
    timing.waits_end_at_ticks = true;
    timing.seed = seed;
    return timing;
  }

  static constexpr std::uint32_t kWindowsTickUs = 15625;
  static constexpr Millis kWindowsHookTimeout{300};
};

// The tick at or before `at`, and the first tick at or after it, in whole
// milliseconds as GetTickCount shows them.
[[nodiscard]] inline Millis tick_at_or_before(Millis at, std::uint32_t tick_us) {
  constexpr Millis::rep kLongest = std::numeric_limits<Millis::rep>::max() / 2000;
  if (tick_us == 0 || at.count() <= 0 || at.count() >= kLongest) return at;
  const auto ticks = static_cast<std::uint64_t>(at.count()) * 1000U / tick_us;
  return Millis(static_cast<Millis::rep>(ticks * tick_us / 1000U));
}
[[nodiscard]] inline Millis tick_at_or_after(Millis at, std::uint32_t tick_us) {
  // A wait "for ever" stays one.
  constexpr Millis::rep kLongest = std::numeric_limits<Millis::rep>::max() / 2000;
  if (tick_us == 0 || at.count() <= 0 || at.count() >= kLongest) return at;
  const auto us = static_cast<std::uint64_t>(at.count()) * 1000U;
  const std::uint64_t ticks = (us + tick_us - 1) / tick_us;
  return Millis(static_cast<Millis::rep>((ticks * tick_us + 999U) / 1000U));
}

}  // namespace velutrin::sim
