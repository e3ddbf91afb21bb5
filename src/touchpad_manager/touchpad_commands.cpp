#include "touchpad_manager/touchpad_commands.h"

namespace velutrin::touchpad_manager {

Status register_touchpad_commands(commands::Dispatcher& dispatcher, TouchpadBlocker& blocker) {
  TouchpadBlocker* b = &blocker;
  return dispatcher.add({"toggle_touchpad", commands::Route::sync, {{"blocked", commands::ArgType::boolean}},
                         [b](const commands::Args& args, const commands::CallContext&) -> Result<commands::Answer> {
                           if (auto done = b->set_touchpad_blocked(args.boolean("blocked")); !done) {
                             return fail(done.error());
                           }
                           return commands::json_null();
                         },
                         {}});
}

}  // namespace velutrin::touchpad_manager
