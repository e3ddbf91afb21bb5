#include "clipboard_manager/clipboard_commands.h"

#include "clipboard_manager/history_file.h"
#include "commands/task_runtime.h"
#include "common/json_write.h"

namespace velutrin::clipboard_manager {

using commands::Answer;
using commands::Args;
using commands::ArgType;
using commands::CallContext;
using commands::Route;

namespace {

Result<Answer> null_or(const Status& status) {
  if (!status) return fail(status.error());
  return commands::json_null();
}

Result<Answer> text_or(const Result<std::string>& text) {
  if (!text) return fail(text.error());
  return Answer(json_string_literal(*text));
}

}  // namespace

Status register_clipboard_commands(commands::Dispatcher& dispatcher, ClipboardTextOperations& text_operations,
                                   HistoryPasteBack& history) {
  std::vector<commands::CommandEntry> entries;
  // The commands that reach the clipboard wait on it: behind a history
  // capture reading from a slow owner, or on the owner itself. They run on
  // the clipboard pool, never holding one of the few task workers, and never
  // in line behind the network waits of the long-wait pool (AI requests,
  // downloads), however many there are.
  entries.push_back({"trigger_copy_and_get_text", Route::async, {},
                     [&text_operations](const Args&, const CallContext&) -> Result<Answer> {
                       return text_or(text_operations.trigger_copy_and_get_text());
                     },
                     commands::Pool::clipboard_waits});
  entries.push_back({"trigger_paste_text", Route::async, {{"newText", ArgType::text}},
                     [&text_operations](const Args& args, const CallContext&) -> Result<Answer> {
                       return null_or(text_operations.trigger_paste_text(args.text("newText")));
                     },
                     commands::Pool::clipboard_waits});
  entries.push_back({"copy_text_to_clipboard", Route::async, {{"text", ArgType::text}},
                     [&text_operations](const Args& args, const CallContext&) -> Result<Answer> {
                       return null_or(text_operations.copy_text_to_clipboard(args.text("text")));
                     },
                     commands::Pool::clipboard_waits});
  entries.push_back({"get_clipboard_history", Route::sync, {},
                     [&history](const Args&, const CallContext&) -> Result<Answer> {
                       // As the file holds them; the pages show every member as text only.
                       return Answer(encode_history(history.history()));
                     },
                     {}});
  // Why the saved history could not be read, or null: the page says so
  // beside a list that holds this session's copies only.
  entries.push_back({"get_clipboard_history_problem", Route::sync, {},
                     [&history](const Args&, const CallContext&) -> Result<Answer> {
                       const auto reason = history.history_unreadable_reason();
                       return reason ? Answer(json_string_literal(*reason)) : commands::json_null();
                     },
                     {}});
  entries.push_back({"delete_clipboard_entry", Route::async, {{"entryId", ArgType::text}},
                     [&history](const Args& args, const CallContext&) -> Result<Answer> {
                       return null_or(history.delete_entry(args.text("entryId")));
                     },
                     {}});
  entries.push_back({"select_clipboard_entry", Route::async, {{"entryId", ArgType::text}},
                     [&history](const Args& args, const CallContext&) -> Result<Answer> {
                       return null_or(history.select_entry(args.text("entryId")));
                     },
                     commands::Pool::clipboard_waits});
  entries.push_back({"get_clipboard_image_data_url", Route::async, {{"entryId", ArgType::text}},
                     [&history](const Args& args, const CallContext&) -> Result<Answer> {
                       return text_or(history.image_data_url(args.text("entryId")));
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::clipboard_manager
