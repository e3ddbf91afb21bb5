// Which of Ctrl, Alt and Shift the user holds, for the dictation chord. The
// program types a phrase (Ctrl+V) and other shortcuts by injecting key-ups of
// the modifiers, after which the system's key state says "up" for keys the
// user still holds down. The keyboard hook sees both kinds of event: the
// user's own, and the program's key-ups, so the two can be told apart. The
// hook writes, the release monitor reads; nothing here waits.
#pragma once

#include <atomic>
#include <cstdint>

#include "input/modifier_keys.h"
#include "platform/input_types.h"

namespace velutrin::voice_dictation {

class UserHeldModifiers {
 public:
  // A modifier event the user made (not injected by any program).
  void user_event(platform::VirtualKey vk, bool key_down);
  // A modifier key-up the program injected itself.
  void program_key_up(platform::VirtualKey vk);

  // Whether the user holds a key of `modifier`, given whether the system
  // says so. The system is believed, except where the program let go of the
  // modifier after the user pressed it and the user has not let go since.
  [[nodiscard]] bool held(input::ModifierClass modifier, bool system_says_down) const;

 private:
  // One bit per modifier key, by its place in kModifierReleaseOrder.
  std::atomic<std::uint32_t> user_keys_{0};
  // One bit per class: the program let go of it since the user's last press.
  std::atomic<std::uint32_t> released_by_program_{0};
};

}  // namespace velutrin::voice_dictation
