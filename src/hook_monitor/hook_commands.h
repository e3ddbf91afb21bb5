// The pages' hook commands: the health snapshot and the request to put both
// hooks back.
#pragma once

#include <functional>

#include "commands/dispatcher.h"
#include "hook_monitor/hook_health.h"

namespace velutrin::hook_monitor {

struct HookCommandPorts {
  std::function<HookStatus()> status;
  std::function<Status()> reinstall_hooks;
};

// What the monitor serves them with.
class HookMonitor;
[[nodiscard]] HookCommandPorts hook_command_ports(HookMonitor& monitor);

// get_hook_status, reinstall_hooks.
[[nodiscard]] Status register_hook_commands(commands::Dispatcher& dispatcher, HookCommandPorts ports);

}  // namespace velutrin::hook_monitor
