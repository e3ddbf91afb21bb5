// The program's own toggle_touchpad command (pages may not call it).
#pragma once

#include "commands/dispatcher.h"
#include "touchpad_manager/touchpad_blocker.h"

namespace velutrin::touchpad_manager {

// toggle_touchpad {blocked}: switches the devices only; the caller keeps the
// setting. `blocker` outlives the dispatcher.
[[nodiscard]] Status register_touchpad_commands(commands::Dispatcher& dispatcher, TouchpadBlocker& blocker);

}  // namespace velutrin::touchpad_manager
