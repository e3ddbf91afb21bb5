/*
 * Registers four page commands that turn UpdateService results into JSON answers. The handlers
 * capture a raw pointer to the service, so it must live as long as they can be called.
 */
#include "updates/update_commands.h"

namespace velutrin::updates {

namespace {
using commands::Answer;
using commands::Args;
using commands::CallContext;
using commands::Route;
}  // namespace

Status register_update_commands(commands::Dispatcher& dispatcher, UpdateService& service) {
  UpdateService* s = &service;
  std::vector<commands::CommandEntry> entries;
  entries.push_back({"get_update_status", Route::sync, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> { return commands::json_value(s->status_json()); },
                     {}});
  entries.push_back({"check_for_updates", Route::async, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> {
                       // A failed check is no error of the command: the page gets a normal status
                       // and reads the failure from its state.
                       return commands::json_value(update_status_to_json(s->run_update_check()));
                     },
                     commands::Pool::long_waits});
  entries.push_back({"install_latest_update", Route::async, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> {
                       const auto outcome = s->run_update_install();
                       if (!outcome) return fail(outcome.error());
                       // The answer is a bare JSON boolean: true when the installer was launched,
                       // false when there was nothing newer. Failures arrive as errors holding a
                       // short state word, with the details in the update log.
                       return commands::json_answer(Json(*outcome).dump());
                     },
                     commands::Pool::long_waits});
  entries.push_back({"defer_update_one_day", Route::async, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> {
                       const auto deferred = s->defer_update_one_day();
                       if (!deferred) return fail(deferred.error());
                       return commands::json_value(update_status_to_json(*deferred));
                     },
                     {}});
  for (auto& entry : entries) {
    // The first refused entry ends the registration and its error goes to the caller. Entries
    // added before it are not taken back.
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::updates
