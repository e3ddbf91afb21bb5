// The commands of the application shell: window opening, hiding and
// placement, the settings-tab hand-off and the build number.
#pragma once

#include "commands/dispatcher.h"
#include "shell/window_shell.h"

namespace velutrin::commands {

Status add_shell_commands(Dispatcher& dispatcher, shell::WindowShell& windows);

}  // namespace velutrin::commands
