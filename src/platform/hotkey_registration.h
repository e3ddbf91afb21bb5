// System-wide hotkeys registered for the calling thread (RegisterHotKey with
// no window): a matching key press is taken from the input stream and
// wm::hotkey (wParam the id, lParam modifiers | vk << 16) is posted to the
// thread.
#pragma once

#include <cstdint>
#include <expected>

#include "platform/input_types.h"

namespace velutrin::platform {

class HotkeyRegistration {
 public:
  virtual ~HotkeyRegistration() = default;
  // modifiers: mod flags (mod::norepeat does not make another chord). Fails
  // with os_error::hotkey_already_registered when any registration, of this
  // or another program, under any id, owns the chord. Registering an id again
  // with another chord keeps the first chord as well.
  virtual std::expected<void, OsError> register_hotkey(int id, std::uint32_t modifiers, VirtualKey vk) = 0;
  // Removes one registration of the id (the oldest); fails with
  // os_error::hotkey_not_registered when there is none.
  virtual std::expected<void, OsError> unregister_hotkey(int id) = 0;
};

}  // namespace velutrin::platform
