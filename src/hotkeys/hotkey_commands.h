// The hotkey commands the settings use that need nothing but the texts.
#pragma once

#include "commands/dispatcher.h"

namespace velutrin::hotkeys {

// format_screenshot_hotkey.
[[nodiscard]] Status register_hotkey_commands(commands::Dispatcher& dispatcher);

}  // namespace velutrin::hotkeys
