#include "commands/dispatcher.h"

#include <exception>
#include <memory>

#include "common/strict_json.h"

namespace velutrin::commands {
namespace {

void answer(const platform::Reply& reply, Result<Answer> result) {
  if (!result) {
    reply.reject(std::move(result.error()));
    return;
  }
  if (auto* json = std::get_if<std::string>(&*result)) {
    reply.resolve_json(std::move(*json));
  } else {
    reply.resolve_bytes(std::move(std::get<RawBytes>(*result).data));
  }
}

}  // namespace

void run_command(const CommandEntry& entry, const platform::Invoke& call, std::string_view failure_prefix) {
  // Everything a page sent is handled inside the catch: a throw anywhere in
  // reading the arguments or running the command answers the call instead of
  // ending the thread (and with it the process).
  try {
    // With the depth limit: the arguments are copied and walked by code that
    // recurses.
    const auto args = parse_strict_json(call.args_json);
    if (!args || !args->is_object()) {
      call.reply.reject("invalid args for command `" + entry.name + "`: not a JSON object");
      return;
    }
    auto decoded = decode_args(entry.name, entry.params, *args, call.channels);
    if (!decoded) {
      call.reply.reject(std::move(decoded.error()));
      return;
    }
    answer(call.reply, entry.operation(*decoded, CallContext{call.window_label}));
  } catch (const std::exception& error) {
    call.reply.reject(std::string(failure_prefix) + error.what());
  } catch (...) {
    call.reply.reject(std::string(failure_prefix) + "unknown failure");
  }
}

Status Dispatcher::add(CommandEntry entry) {
  if (table_.contains(entry.name)) return fail("command added twice: " + entry.name);
  if (!entry.operation) return fail("command without operation: " + entry.name);
  auto name = entry.name;
  table_.emplace(std::move(name), std::make_shared<const CommandEntry>(std::move(entry)));
  return ok();
}

bool Dispatcher::dispatch_invoke(platform::Invoke call) {
  const auto found = table_.find(std::string_view(call.command));
  if (found == table_.end()) return false;
  const std::shared_ptr<const CommandEntry> shared_entry = found->second;
  const CommandEntry& entry = *shared_entry;
  if (closed_.load()) {
    call.reply.reject(std::string(quitting_text));
    return true;
  }
  if (refused_from_pages(entry.name)) {
    call.reply.reject("Command `" + entry.name + "` is not available to pages");
    return true;
  }
  if (entry.route != Route::async) {
    run_command(entry, call, "Command failed: ");
    return true;
  }
  // The task owns the call and shares the entry: a task still queued when
  // the dispatcher goes runs, or is dropped, without reaching the table.
  auto shared_call = std::make_shared<platform::Invoke>(std::move(call));
  const platform::Reply reply = shared_call->reply;
  const std::string prefix = entry.worker_failure_prefix.empty() ? "Command failed: " : entry.worker_failure_prefix;
  auto task = [shared_entry, shared_call, prefix] { run_command(*shared_entry, *shared_call, prefix); };
  auto spawned = entry.runs_on_blocking_pool() ? runtime_.spawn_blocking(std::move(task)) : runtime_.spawn(std::move(task));
  if (!spawned) reply.reject("Command failed: " + spawned.error());
  return true;
}

const CommandEntry* Dispatcher::find(std::string_view name) const {
  const auto found = table_.find(name);
  return found == table_.end() ? nullptr : found->second.get();
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> names;
  names.reserve(table_.size());
  for (const auto& [name, entry] : table_) names.push_back(name);
  return names;
}

std::size_t Dispatcher::count(Route route) const {
  std::size_t total = 0;
  for (const auto& [name, entry] : table_) total += entry->route == route ? 1U : 0U;
  return total;
}

}  // namespace velutrin::commands
