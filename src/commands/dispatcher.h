// The one handler of the pages' commands: finds the command by its exact
// name, decodes its arguments strictly, runs it on its route and answers the
// call exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "commands/arguments.h"
#include "commands/task_runtime.h"
#include "common/json_write.h"
#include "common/result.h"
#include "platform/host.h"

namespace velutrin::commands {

// sync and inline run on the UI thread before the dispatcher returns; async
// runs as a detached task of the runtime.
enum class Route : std::uint8_t { sync, inline_call, async };

struct RawBytes {
  std::vector<std::uint8_t> data;
};
// A command's answer: compact JSON text, or raw bytes.
using Answer = std::variant<std::string, RawBytes>;

struct CallContext {
  std::string window_label;
};

using Operation = std::function<Result<Answer>(const Args&, const CallContext&)>;

// The answer of a call that an operation gives later, from any thread, once
// its wait is over. The first answer counts; a completion that goes without
// answering rejects the call ("Command failed: no answer"). Once the
// dispatcher has closed, the call has been refused and a late answer sends
// nothing: a completion holds only its call, never the dispatcher.
class Completion {
 public:
  struct Call;
  explicit Completion(std::shared_ptr<Call> call) : call_(std::move(call)) {}
  Completion(Completion&&) noexcept = default;
  Completion& operator=(Completion&&) noexcept = default;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  ~Completion() = default;

  void answer(Result<Answer> result);

 private:
  std::shared_ptr<Call> call_;
};

// An operation that starts its work and returns at once, leaving the answer
// to `done`: a wait for the browser holds no thread while it lasts.
using LaterOperation = std::function<void(const Args&, const CallContext&, Completion done)>;

struct CommandEntry {
  std::string name;
  Route route{Route::sync};
  std::vector<Param> params;
  Operation operation;
  // Where an async command's task runs: named at every entry that leaves
  // the quick task workers.
  Pool pool{Pool::task_workers};
  // What a failure's description is put after; empty: "Command failed: ".
  std::string failure_prefix{};
  // Set instead of `operation`: the command answers through a Completion
  // once its wait is over, and its worker is free as soon as this returns.
  LaterOperation answer_later{};
};

// Answers for operations.
inline Answer json_null() { return std::string("null"); }
// Never fails on a text that is not well-formed UTF-8 (a window title, a
// file's content): each bad sequence is written as U+FFFD.
inline Answer json_value(const Json& value) { return to_compact_json(value); }
// A JSON text as an operation's result, made in place: returning a temporary
// Answer instead makes GCC 12 warn, wrongly, that its destruction frees a
// raw-bytes buffer that was never allocated.
inline Result<Answer> json_answer(std::string json) { return Result<Answer>(std::in_place, std::move(json)); }

class Dispatcher {
 public:
  explicit Dispatcher(TaskRuntime& runtime) : runtime_(runtime) {}

  // Adds a command; a name may be added once.
  Status add(CommandEntry entry);
  // Takes the call and answers it (now or from its task): true. No command
  // of that name: false, and the call is left to the host.
  bool dispatch_invoke(platform::Invoke call);
  [[nodiscard]] platform::InvokeHandler handler() {
    return [this](platform::Invoke call) { return dispatch_invoke(std::move(call)); };
  }
  [[nodiscard]] std::size_t count(Route route) const;
  [[nodiscard]] bool has(std::string_view name) const { return table_.find(name) != table_.end(); }
  [[nodiscard]] const CommandEntry* find(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> names() const;

  // Commands the program calls directly and pages never do: a page that calls
  // one is refused, whether the command is registered now or later.
  void refuse_from_pages(std::string_view name) { refused_.emplace(name); }
  [[nodiscard]] bool refused_from_pages(std::string_view name) const { return refused_.contains(name); }

  // The program is quitting: every later call is answered with a refusal
  // at once, and nothing new reaches the parts that are about to go.
  // Calls still waiting for a later answer are refused now, while the page
  // side that gets the refusal still exists.
  void close();
  // Where the work after a later answer's wait runs.
  [[nodiscard]] TaskRuntime& runtime() { return runtime_; }

  inline static constexpr std::string_view quitting_text = "Command refused: the program is quitting";

  // The calls waiting for a later answer, refused at close.
  class LaterCalls {
   public:
    // A completion for `reply`; nothing once closed.
    [[nodiscard]] std::optional<Completion> take(const platform::Reply& reply);
    void refuse_all();

   private:
    std::mutex mutex_;
    bool closed_{false};
    std::vector<std::weak_ptr<Completion::Call>> calls_;
  };

 private:
  // Shared with the queued tasks, so a task never reaches into the table.
  std::map<std::string, std::shared_ptr<const CommandEntry>, std::less<>> table_;
  std::atomic<bool> closed_{false};
  // Shared with the tasks of the commands that answer later, like the entries.
  std::shared_ptr<LaterCalls> later_calls_{std::make_shared<LaterCalls>()};
  std::set<std::string, std::less<>> refused_;
  TaskRuntime& runtime_;
};

// Decodes, runs and answers one call on the calling thread. Exceptions from
// the operation become the rejection "<prefix><what>".
void run_command(const CommandEntry& entry, const platform::Invoke& call, std::string_view failure_prefix);

}  // namespace velutrin::commands
