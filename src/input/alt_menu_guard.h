// The user's keys the program sends again after holding them back (behind
// a re-typing, behind a remapped shortcut) go out in one call, so nothing
// the program types can come between them. When they carry Alt with a
// letter that an Alt remap takes in the hook (Alt down, V, Alt up), the
// window would see Alt pressed and let go alone, which enters its menu bar:
// the shortcut the remap types next, and the letters after it, would go to
// the menu. A tap of a key that no keyboard has and no program gives a
// meaning to, right before such an Alt key-up, keeps the menu closed: the
// system opens the menu only for an Alt let go of with no key between its
// press and release. (A Ctrl tap would do the same, but would let go of a
// Ctrl the user holds over it.)
//
// On a busy PC the keys sent again may go out in several calls (the ones
// that reached the hook late wait for the ones before to come back), so an
// Alt key-up may come in a later call than the letter typed under it: the
// guard remembers, from one call to the next, whether the Alt last pressed
// has a letter under it.
#pragma once

#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "platform/input_types.h"

namespace velutrin::input {

// The key the guard taps: Windows lists it as having no mapping, and keyboards
// send it for keys that mean nothing.
inline constexpr platform::VirtualKey MENU_MASK_KEY = 0xFF;

class AltMenuGuard {
 public:
  // `keys` with a tap of MENU_MASK_KEY (down, up, with the program's own
  // marker) before each Alt key-up that follows a letter typed since that
  // Alt went down, in these keys or in those of an earlier call, or since
  // the first call when its press went out before them. An Alt tapped
  // alone stays a tap: the user asked for the menu.
  [[nodiscard]] std::vector<platform::KeyEvent> keep_closed(std::span<const platform::KeyEvent> keys);

 private:
  std::mutex mutex_;
  bool letter_under_alt_{false};
};

// How many of `events[from..]` carry `marker`: the user's keys among them,
// not the taps put in.
[[nodiscard]] std::size_t marked_from(std::span<const platform::KeyEvent> events, std::size_t from,
                                      std::uint64_t marker);
[[nodiscard]] std::size_t marked_from(std::span<const platform::InputRecord> events, std::size_t from,
                                      std::uint64_t marker);

}  // namespace velutrin::input
