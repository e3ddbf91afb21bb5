// Judging the two hooks from their heartbeats: which one is healthy and the
// one-line state the settings page shows. Pure functions over plain values,
// so every combination is a row of a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/strict_json.h"
#include "input/hotkey_parts.h"
#include "input/served_shortcuts.h"

namespace velutrin::hook_monitor {

// The user counts as active up to 3 s after the last input anywhere; a hook
// that saw nothing for 5 s while the user was active has likely been lost.
inline constexpr std::uint64_t kActiveIdleLimitMs = 3000;
inline constexpr std::uint32_t kSilentAfterMs = 5000;
// A callback still running after this long holds its hook thread: the
// system has dropped the hook by then, and the thread cannot take a
// reinstall request until the call returns.
inline constexpr Millis kStuckCallback{5000};
inline constexpr std::uint64_t kIdleMessageAfterMs = 60000;
inline constexpr std::uint64_t kRecentSlowCallbackMs = 9999;

struct SlowHookCallback {
  std::string hook;
  std::uint64_t duration_ms{0};
  std::string foreground_title;
  std::string foreground_process;
  bool was_hung{false};
  std::uint64_t at_unix_ms{0};
  friend bool operator==(const SlowHookCallback&, const SlowHookCallback&) = default;
};

struct HookBeat {
  bool installed{false};
  std::uint32_t silence_ms{0};
  std::uint64_t event_count{0};
  std::optional<Millis> callback_running_for;
};

struct HookStatus {
  bool keyboard_installed{false};
  bool mouse_installed{false};
  std::uint64_t keyboard_last_event_ms_ago{0};
  std::uint64_t mouse_last_event_ms_ago{0};
  std::uint64_t keyboard_event_count{0};
  std::uint64_t mouse_event_count{0};
  bool keyboard_healthy{false};
  bool mouse_healthy{false};
  std::uint64_t user_idle_ms{0};
  std::optional<SlowHookCallback> last_slow_callback;
  std::string message;
  // False where the system's hooks do not see the user's keys (the Linux
  // build, whose hooks are the simulated session's): the message says so,
  // and the pages show no hook health.
  bool hooks_available{true};
  // Whether the text-correction chord the user set is served, as the
  // hotkey thread found it (registered, or the hook's), or before it has
  // judged that chord, as its kind allows. The help notice names the chord
  // only then, so it says what Health says.
  bool correction_hotkey_served{true};
  // What the hotkey thread found of each desktop shortcut; the pages show a
  // taken one as taken.
  input::ServedShortcuts shortcuts{};
};

// Alt+N, the correction chord of a new settings record.
inline constexpr input::HotkeyParts kDefaultCorrectionHotkey{false, true, false, false, 78, 0};

struct Health {
  bool keyboard{false};
  bool mouse{false};
  friend bool operator==(const Health&, const Health&) = default;
};

// One hook counts as lost only when the other saw nothing either: a user who
// only types leaves the mouse hook silent, and the reverse.
[[nodiscard]] Health judge_hooks(const HookBeat& keyboard, const HookBeat& mouse, std::uint64_t user_idle_ms);

// The snapshot with its message in the interface language.
[[nodiscard]] HookStatus build_hook_status(const HookBeat& keyboard, const HookBeat& mouse, std::uint64_t user_idle_ms,
                                           const std::optional<SlowHookCallback>& slow, std::uint64_t now_unix_ms,
                                           std::string_view ui_language, bool hooks_available = true,
                                           const input::HotkeyParts& correction_hotkey = kDefaultCorrectionHotkey,
                                           const input::ServedShortcuts& served = {});

[[nodiscard]] Json to_json(const SlowHookCallback& slow);
[[nodiscard]] Json to_json(const HookStatus& status);

}  // namespace velutrin::hook_monitor
