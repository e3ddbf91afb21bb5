#include "commands/dispatcher.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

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

namespace {

// The call's arguments, or nothing when the call was rejected for them.
std::optional<Args> decode_call(const CommandEntry& entry, const platform::Invoke& call) {
  // With the depth limit: the arguments are copied and walked by code that
  // recurses.
  const auto args = parse_strict_json(call.args_json);
  if (!args || !args->is_object()) {
    call.reply.reject("invalid args for command `" + entry.name + "`: not a JSON object");
    return std::nullopt;
  }
  auto decoded = decode_args(entry.name, entry.params, *args, call.channels);
  if (!decoded) {
    call.reply.reject(std::move(decoded.error()));
    return std::nullopt;
  }
  return std::move(*decoded);
}

// Everything a page sent is handled inside the catch: a throw anywhere in
// reading the arguments or running the command answers the call instead of
// ending the thread (and with it the process).
template <class Run>
void answering_failures(const platform::Reply& reply, std::string_view failure_prefix, Run run) {
  try {
    run();
  } catch (const std::exception& error) {
    reply.reject(std::string(failure_prefix) + error.what());
  } catch (...) {
    reply.reject(std::string(failure_prefix) + "unknown failure");
  }
}

}  // namespace

struct Completion::Call {
  std::mutex mutex;
  // Taken by the first answer; an unanswered reply rejects itself when the
  // last completion goes.
  std::optional<platform::Reply> reply;
};

void Completion::answer(Result<Answer> result) {
  if (!call_) return;
  std::optional<platform::Reply> reply;
  {
    const std::lock_guard lock(call_->mutex);
    reply.swap(call_->reply);
  }
  if (reply) commands::answer(*reply, std::move(result));
}

void run_command(const CommandEntry& entry, const platform::Invoke& call, std::string_view failure_prefix) {
  answering_failures(call.reply, failure_prefix, [&] {
    if (const auto args = decode_call(entry, call)) {
      answer(call.reply, entry.operation(*args, CallContext{call.window_label}));
    }
  });
}

void Dispatcher::LaterCalls::refuse_all() {
  std::vector<std::weak_ptr<Completion::Call>> waiting;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    waiting.swap(calls_);
  }
  for (const auto& weak : waiting) {
    if (auto call = weak.lock()) Completion(std::move(call)).answer(fail(std::string(quitting_text)));
  }
}

std::optional<Completion> Dispatcher::LaterCalls::take(const platform::Reply& reply) {
  auto call = std::make_shared<Completion::Call>();
  call->reply = reply;
  const std::lock_guard lock(mutex_);
  if (closed_) return std::nullopt;
  std::erase_if(calls_, [](const std::weak_ptr<Completion::Call>& weak) { return weak.expired(); });
  calls_.push_back(call);
  return Completion(std::move(call));
}

void run_later_command(const CommandEntry& entry, const platform::Invoke& call, std::string_view failure_prefix,
                       Dispatcher::LaterCalls& later_calls) {
  answering_failures(call.reply, failure_prefix, [&] {
    const auto args = decode_call(entry, call);
    if (!args) return;
    auto done = later_calls.take(call.reply);
    if (!done) {
      call.reply.reject(std::string(Dispatcher::quitting_text));
      return;
    }
    entry.answer_later(*args, CallContext{call.window_label}, std::move(*done));
  });
}

void Dispatcher::close() {
  closed_.store(true);
  later_calls_->refuse_all();
}

Status Dispatcher::add(CommandEntry entry) {
  if (table_.contains(entry.name)) return fail("command added twice: " + entry.name);
  if (!entry.operation && !entry.answer_later) return fail("command without operation: " + entry.name);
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
  const std::string prefix = entry.failure_prefix.empty() ? "Command failed: " : entry.failure_prefix;
  std::function<void()> task;
  if (shared_entry->answer_later) {
    task = [shared_entry, shared_call, prefix, later_calls = later_calls_] {
      run_later_command(*shared_entry, *shared_call, prefix, *later_calls);
    };
  } else {
    task = [shared_entry, shared_call, prefix] { run_command(*shared_entry, *shared_call, prefix); };
  }
  auto spawned = runtime_.spawn(entry.pool, std::move(task));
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
