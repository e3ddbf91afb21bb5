// Small pieces every command registration uses.
#pragma once

#include <vector>

#include "commands/dispatcher.h"

namespace velutrin::commands {

inline Result<Answer> nothing_or(const Status& status) {
  if (!status) return fail(status.error());
  return json_null();
}

inline Status add_all(Dispatcher& dispatcher, std::vector<CommandEntry> entries) {
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::commands
