// Small pieces every command registration uses.
#pragma once

#include <functional>
#include <stdexcept>

#include "commands/dispatcher.h"

namespace velutrin::commands {

inline Result<Answer> nothing_or(const Status& status) {
  if (!status) return fail(status.error());
  return json_null();
}

// A failure of a blocking worker surfaces as an exception in the task; the
// dispatcher turns it into the entry's prefix and the description.
inline Status blocking(const std::function<Status()>& work) {
  auto outcome = run_blocking<void>(work);
  if (!outcome) throw std::runtime_error(outcome.error());
  return *outcome;
}

inline Status add_all(Dispatcher& dispatcher, std::vector<CommandEntry> entries) {
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::commands
