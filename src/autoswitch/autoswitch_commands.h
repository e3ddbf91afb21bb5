// The page commands of the auto-switching engine: diagnostics, logs and
// live trace, the word preview, the engine's reset buttons and the user
// dictionaries. Without a console (the engine is not built) every command
// is still there and answers that the engine is not running.
#pragma once

#include "autoswitch/engine_console.h"
#include "commands/dispatcher.h"

namespace velutrin::autoswitch {

inline constexpr std::string_view kEngineNotRunning = "The keyboard engine is not running.";

Status add_autoswitch_commands(commands::Dispatcher& dispatcher, EngineConsole* console);

}  // namespace velutrin::autoswitch
