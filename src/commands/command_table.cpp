#include "commands/command_table.h"

#include "commands/shell_commands.h"

namespace velutrin::commands {

Status register_commands(Dispatcher& dispatcher, CommandOwners owners) {
  for (const auto name : program_only_commands) dispatcher.refuse_from_pages(name);
  for (const auto& added : {add_shell_commands(dispatcher, owners.windows),
                            add_settings_commands(dispatcher, std::move(owners.settings)),
                            add_keyboard_assistance_command(dispatcher, std::move(owners.keyboard_assistance))}) {
    if (!added) return added;
  }
  if (owners.autoswitch) {
    if (auto added = owners.autoswitch(dispatcher); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::commands
