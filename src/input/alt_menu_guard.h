// The user's keys the program sends again after holding them back (behind
// a re-typing, behind a remapped shortcut) go out in one call, so nothing
// the program types can come between them. When they carry Alt with a
// letter that an Alt remap takes in the hook (Alt down, V, Alt up), the
// window would see Alt pressed and let go alone, which enters its menu bar:
// the shortcut the remap types next, and the letters after it, would go to
// the menu. A Ctrl tap of the program's own right before such an Alt key-up
// keeps the menu closed, as the remap's own suppression does.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/input_types.h"

namespace velutrin::input {

// `keys` with a Ctrl tap (down, up, with the program's own marker) before
// each Alt key-up that follows a letter typed since that Alt went down, or
// since the start of the keys when its press went out before them. An Alt
// tapped alone stays a tap: the user asked for the menu.
[[nodiscard]] std::vector<platform::KeyEvent> with_alt_menu_kept_closed(std::span<const platform::KeyEvent> keys);

// How many of `events[from..]` carry `marker`: the user's keys among them,
// not the taps put in.
[[nodiscard]] std::size_t marked_from(std::span<const platform::KeyEvent> events, std::size_t from,
                                      std::uint64_t marker);

}  // namespace velutrin::input
