// The one record of which modifier keys the user physically holds. The
// keyboard hook alone keeps it, from the user's own key events; the remaps,
// the re-typing and dictation read it and keep no copy of their own. A key
// the program injected is never recorded as the user's. The system's key
// state says "up" both for a key the program let go of while the user still
// holds it and for a key whose key-up the hook never saw. An "up" with
// nothing of the program's to explain it counts as up, so that a letter is
// typed as a letter; one the program's own key-up explains leaves the key
// the user's until a key-up is seen or input is found gone by unseen: the
// program never lets go of a key the user may hold.
#pragma once

#include "input/modifier_keys.h"
#include "platform/input_types.h"

namespace velutrin::input {

class UserHeldKeys {
 public:
  virtual ~UserHeldKeys() = default;
  // The user pressed this modifier key and, as far as anything can tell, has
  // not let go of it. Any thread.
  [[nodiscard]] virtual bool user_holds(platform::VirtualKey key) const = 0;

  // Any key of the class.
  [[nodiscard]] bool user_holds_class(ModifierClass modifier) const {
    for (const platform::VirtualKey key : kModifierReleaseOrder) {
      if (modifier_class_of(key) == modifier && user_holds(key)) return true;
    }
    return false;
  }
};

}  // namespace velutrin::input
