#include "commands/command_table.h"

#include "commands/served_system_settings_command.h"
#include "commands/shell_commands.h"

namespace velutrin::commands {

void refuse_program_only_commands(Dispatcher& dispatcher) {
  for (const auto name : program_only_commands) dispatcher.refuse_from_pages(name);
}

Status register_commands(Dispatcher& dispatcher, CommandOwners owners) {
  refuse_program_only_commands(dispatcher);
  for (const auto& added : {add_shell_commands(dispatcher, owners.windows),
                            add_settings_commands(dispatcher, std::move(owners.settings)),
                            add_keyboard_assistance_command(dispatcher, std::move(owners.keyboard_assistance)),
                            add_served_system_settings_command(dispatcher, owners.served_system_settings)}) {
    if (!added) return added;
  }
  if (owners.startup_ui_ready) {
    if (auto added = add_startup_ready_command(dispatcher, std::move(owners.startup_ui_ready)); !added) return added;
  }
  for (const auto& registration :
       {owners.clipboard, owners.ai_and_account, owners.autoswitch, owners.voice_dictation}) {
    if (!registration) continue;
    if (auto added = registration(dispatcher); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::commands
