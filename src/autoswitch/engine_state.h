// The records the engine keeps between key events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "autoswitch/commit_decision.h"
#include "common/clock.h"
#include "platform/input_types.h"

namespace velutrin::autoswitch {

// The last word the commit decided about; an empty `record.text` means none.
struct LastCommitInfo {
  CommitRecord record;
  std::optional<Millis> committed_at;
  platform::Hwnd foreground_window{0};
};

// A key message held back while a word is re-typed, replayed afterwards.
// A key, or a mouse button held back with the keys (`message` a button's
// wm:: message, `vk` the button, `scan` the X button's number).
struct DeferredKeyMessage {
  std::uint32_t message{0};  // wm::keydown, keyup, syskeydown or syskeyup; or a button's
  platform::VirtualKey vk{0};
  std::uint16_t scan{0};
  bool extended{false};  // right Ctrl and Alt, arrows, Insert, Delete, Home, End, PgUp, PgDn, numpad Enter
  friend bool operator==(const DeferredKeyMessage&, const DeferredKeyMessage&) = default;
};

inline constexpr std::size_t kDeferredKeyLimit = 512;

// What the diagnostics show of the engine, copied in one step.
struct EngineSnapshot {
  bool enabled{true};
  bool replacement_active{false};
  bool dictionary_prompt_active{false};
  bool shift_action_pending{false};
  std::string word;
  platform::VirtualKey pending_vk{0};
  std::string pending_text;
  std::size_t deferred_key_count{0};
  bool zhe_to_colon{true};
  LastCommitInfo last_commit;
  bool suppression_held{false};
};

struct ShiftTapState {
  std::uint64_t generation{0};
  std::optional<Millis> first_tap_at;
  std::optional<Millis> last_double_tap_at;
};

[[nodiscard]] constexpr bool is_key_down_message(std::uint32_t message) {
  return message == platform::wm::keydown || message == platform::wm::syskeydown;
}
[[nodiscard]] constexpr bool is_key_up_message(std::uint32_t message) {
  return message == platform::wm::keyup || message == platform::wm::syskeyup;
}
[[nodiscard]] constexpr bool is_button_message(std::uint32_t message) {
  return message == platform::wm::lbuttondown || message == platform::wm::lbuttonup ||
         message == platform::wm::rbuttondown || message == platform::wm::rbuttonup ||
         message == platform::wm::mbuttondown || message == platform::wm::mbuttonup ||
         message == platform::wm::xbuttondown || message == platform::wm::xbuttonup;
}

}  // namespace velutrin::autoswitch
