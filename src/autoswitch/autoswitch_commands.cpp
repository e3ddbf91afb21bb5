#include "autoswitch/autoswitch_commands.h"

#include "commands/command_helpers.h"
#include "common/path_text.h"

namespace velutrin::autoswitch {
namespace {

using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;
using commands::Route;

using ConsoleOperation = std::function<Result<Answer>(EngineConsole&, const Args&)>;

commands::CommandEntry entry(EngineConsole* console, std::string name, Route route,
                             std::vector<commands::Param> params, ConsoleOperation operation) {
  return {std::move(name), route, std::move(params),
          [console, operation = std::move(operation)](const Args& args, const CallContext&) -> Result<Answer> {
            if (console == nullptr) return fail(std::string(kEngineNotRunning));
            return operation(*console, args);
          },
          {}};
}

Result<Answer> dictionaries_answer(const EngineConsole& console, const Result<UserDictionaries>& result) {
  if (!result) return fail(result.error());
  return commands::json_value(to_json(*result, console.user_dictionary_file_notes()));
}

}  // namespace

Status add_autoswitch_commands(commands::Dispatcher& dispatcher, EngineConsole* console) {
  const auto none = [](auto&& action) {
    return [action](EngineConsole& c, const Args&) -> Result<Answer> {
      action(c);
      return commands::json_null();
    };
  };
  std::vector<commands::CommandEntry> entries;
  entries.push_back(entry(console, "preview_autoswitch_word", Route::inline_call, {{"word", ArgType::text}},
                          [](EngineConsole& c, const Args& args) -> Result<Answer> {
                            return commands::json_value(c.preview(args.text("word")));
                          }));
  entries.push_back(entry(console, "get_autoswitch_diagnostics", Route::inline_call, {},
                          [](EngineConsole& c, const Args&) -> Result<Answer> {
                            return commands::json_value(c.diagnostics());
                          }));
  entries.push_back(entry(console, "get_autoswitch_diagnostic_bundle", Route::sync, {},
                          [](EngineConsole& c, const Args&) -> Result<Answer> {
                            return commands::json_value(Json(c.diagnostic_bundle()));
                          }));
  entries.push_back(entry(console, "get_autoswitch_live_trace_since", Route::sync, {{"afterSeq", ArgType::u64}},
                          [](EngineConsole& c, const Args& args) -> Result<Answer> {
                            return commands::json_value(c.live_trace_since(args.u64("afterSeq")));
                          }));
  entries.push_back(entry(console, "set_autoswitch_live_trace", Route::sync,
                          {{"enabled", ArgType::boolean}, {"clear", ArgType::boolean}},
                          [](EngineConsole& c, const Args& args) -> Result<Answer> {
                            c.set_live_trace(args.boolean("enabled"), args.boolean("clear"));
                            return commands::json_null();
                          }));
  entries.push_back(entry(console, "get_autoswitch_error_log_tail", Route::sync, {{"maxLines", ArgType::optional_u64}},
                          [](EngineConsole& c, const Args& args) -> Result<Answer> {
                            return commands::json_value(Json(c.error_log_tail(args.optional_u64("maxLines").value_or(20))));
                          }));
  entries.push_back(entry(console, "append_autoswitch_diagnostic_note", Route::sync, {{"note", ArgType::text}},
                          [](EngineConsole& c, const Args& args) -> Result<Answer> {
                            return commands::nothing_or(c.append_note(args.text("note")));
                          }));
  entries.push_back(entry(console, "set_autoswitch_debug_logging", Route::sync, {{"enabled", ArgType::boolean}},
                          [](EngineConsole& c, const Args& args) -> Result<Answer> {
                            const auto path = c.set_debug_logging(args.boolean("enabled"));
                            if (!path) return fail(path.error());
                            return commands::json_value(*path ? Json(path_to_shown_text(**path)) : Json(nullptr));
                          }));
  entries.push_back(entry(console, "toggle_autoswitch_layout", Route::sync, {},
                          none([](EngineConsole& c) { c.toggle_layout(); })));
  entries.push_back(entry(console, "reset_autoswitch_session_state", Route::sync, {},
                          none([](EngineConsole& c) { c.reset_session_state(); })));
  entries.push_back(entry(console, "clear_autoswitch_typing_buffer", Route::sync, {},
                          none([](EngineConsole& c) { c.clear_typing_buffer(); })));
  entries.push_back(entry(console, "get_user_dictionaries", Route::sync, {},
                          [](EngineConsole& c, const Args&) -> Result<Answer> {
                            return dictionaries_answer(c, c.user_dictionaries());
                          }));
  entries.push_back(entry(console, "add_user_dictionary_word", Route::inline_call,
                          {{"lang", ArgType::text}, {"word", ArgType::text}},
                          [](EngineConsole& c, const Args& args) -> Result<Answer> {
                            return dictionaries_answer(c, c.add_user_word(args.text("lang"), args.text("word")));
                          }));
  entries.push_back(entry(console, "remove_user_dictionary_word", Route::inline_call,
                          {{"lang", ArgType::text}, {"word", ArgType::text}},
                          [](EngineConsole& c, const Args& args) -> Result<Answer> {
                            return dictionaries_answer(c, c.remove_user_word(args.text("lang"), args.text("word")));
                          }));
  // The reload's outcome is not reported: the files are read as far as they can be.
  entries.push_back(entry(console, "reload_autoswitch_dictionaries", Route::inline_call, {},
                          none([](EngineConsole& c) { c.reload_dictionaries(); })));
  return commands::add_all(dispatcher, std::move(entries));
}

}  // namespace velutrin::autoswitch
