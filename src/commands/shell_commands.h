// The commands of the application shell: window opening, hiding and
// placement, the settings-tab hand-off and the build number.
#pragma once

#include <functional>

#include "commands/dispatcher.h"
#include "shell/window_shell.h"

namespace velutrin::commands {

Status add_shell_commands(Dispatcher& dispatcher, shell::WindowShell& windows);
// startup_ui_ready: runs inline, as the page asks for it while it mounts.
Status add_startup_ready_command(Dispatcher& dispatcher, std::function<void()> hide_startup_indicator);

}  // namespace velutrin::commands
