#include "hook_monitor/hook_commands.h"

#include <vector>

#include "hook_monitor/hook_monitor.h"

namespace velutrin::hook_monitor {

using commands::Answer;
using commands::Args;
using commands::CallContext;
using commands::Route;

HookCommandPorts hook_command_ports(HookMonitor& monitor) {
  return {[&monitor] {
            // A slow call reported a moment ago is shown with its window now,
            // not at the watchdog's next pass.
            monitor.resolve_pending_slow_calls();
            return monitor.status();
          },
          [&monitor] { return monitor.reinstall_hooks(); }};
}

Status register_hook_commands(commands::Dispatcher& dispatcher, HookCommandPorts ports) {
  std::vector<commands::CommandEntry> entries;
  entries.push_back({"get_hook_status", Route::sync, {},
                     [status = ports.status](const Args&, const CallContext&) -> Result<Answer> {
                       return commands::json_value(to_json(status()));
                     },
                     {}});
  entries.push_back({"reinstall_hooks", Route::sync, {},
                     [reinstall = ports.reinstall_hooks](const Args&, const CallContext&) -> Result<Answer> {
                       if (auto posted = reinstall(); !posted) return fail(posted.error());
                       return commands::json_null();
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::hook_monitor
