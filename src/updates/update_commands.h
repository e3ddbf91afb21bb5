// The pages' update commands: the status poll, the check, the install and the
// deferral of the update notice.
#pragma once

#include "commands/dispatcher.h"
#include "updates/update_service.h"

namespace velutrin::updates {

// get_update_status, check_for_updates, install_latest_update,
// defer_update_one_day. `service` outlives the dispatcher.
[[nodiscard]] Status register_update_commands(commands::Dispatcher& dispatcher, UpdateService& service);

}  // namespace velutrin::updates
