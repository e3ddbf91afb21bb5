#include "api/api_commands.h"

#include "common/json_write.h"

namespace velutrin::api {
namespace {

using commands::Answer;
using commands::Args;
using commands::ArgType;
using commands::CallContext;
using commands::CommandEntry;
using commands::Route;

Result<Answer> text_answer(Result<std::string> result) {
  if (!result) return fail(std::move(result.error()));
  return Answer(json_string_literal(*result));
}

Result<Answer> profile_answer(Result<VelutrinAccountProfile> result) {
  if (!result) return fail(std::move(result.error()));
  return Answer(account_profile_json(*result));
}

}  // namespace

Status register_api_commands(commands::Dispatcher& dispatcher, ApiCommandServices services) {
  // The services are references the composition root keeps alive for the
  // dispatcher's life; the lambdas copy this record.
  const auto s = std::make_shared<const ApiCommandServices>(std::move(services));
  std::vector<CommandEntry> entries;
  // The AI requests and the profile wait on the web service (up to its time
  // limit): they run on the long-wait pool, never holding a task worker.
  entries.push_back({"call_api_command", Route::async, {{"text", ArgType::text}},
                     [s](const Args& args, const CallContext&) {
                       return text_answer(s->corrector.correct_text(args.text("text")));
                     },
                     commands::Pool::long_waits});
  entries.push_back({"get_correction_status", Route::sync, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> {
                       return Answer(correction_status_json(s->status.get()));
                     },
                     {}});
  // The sign-in starts on the long-wait pool (opening the browser may take a
  // moment) and answers later: the wait for the browser holds no thread.
  CommandEntry sign_in{"login_with_velutrin_site", Route::async, {}, {}, commands::Pool::long_waits};
  sign_in.answer_later = [s, &runtime = dispatcher.runtime()](const Args&, const CallContext&,
                                                               commands::Completion done) {
    auto shared_done = std::make_shared<commands::Completion>(std::move(done));
    s->sign_in.login_with_velutrin_site(
        [&runtime](std::function<void()> work) { return runtime.spawn(commands::Pool::long_waits, std::move(work)); },
        [shared_done](Result<VelutrinAccountProfile> result) { shared_done->answer(profile_answer(std::move(result))); });
  };
  entries.push_back(std::move(sign_in));
  entries.push_back({"open_external_url", Route::async, {{"url", ArgType::text}},
                     [s](const Args& args, const CallContext&) -> Result<Answer> {
                       if (auto opened = s->sign_in.open_external_url(args.text("url")); !opened) {
                         return fail(opened.error());
                       }
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"get_velutrin_account_profile", Route::async, {},
                     [s](const Args&, const CallContext&) {
                       return profile_answer(s->profiles.fetch_account_profile());
                     },
                     commands::Pool::long_waits});
  entries.push_back({"process_editor_text", Route::async,
                     {{"actionIndex", ArgType::u32}, {"language", ArgType::text}, {"text", ArgType::text}},
                     [s](const Args& args, const CallContext&) {
                       return text_answer(
                           s->editor.process_editor_text(args.u32("actionIndex"), args.text("language"), args.text("text")));
                     },
                     commands::Pool::long_waits});
  entries.push_back({"process_editor_custom_text", Route::async,
                     {{"language", ArgType::text}, {"text", ArgType::text}, {"instruction", ArgType::text}},
                     [s](const Args& args, const CallContext&) {
                       return text_answer(s->editor.process_editor_custom_text(
                           args.text("language"), args.text("text"), args.text("instruction")));
                     },
                     commands::Pool::long_waits});
  entries.push_back({"get_editor_history", Route::sync, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> {
                       return Answer(editor_history_json(s->history.read(), false));
                     },
                     {}});
  // Why the history file cannot be read, or null: the editor says so where
  // the list would be, instead of showing an empty history.
  entries.push_back({"get_editor_history_problem", Route::sync, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> {
                       const auto problem = s->history.read_problem();
                       return problem ? Answer(json_string_literal(*problem)) : commands::json_null();
                     },
                     {}});
  entries.push_back({"append_editor_history", Route::sync,
                     {{"actionIndex", ArgType::u32}, {"languageIndex", ArgType::u32}, {"text", ArgType::text}},
                     [s](const Args& args, const CallContext&) -> Result<Answer> {
                       auto appended =
                           s->history.append(args.u32("actionIndex"), args.u32("languageIndex"), args.text("text"));
                       if (!appended) return fail(std::move(appended.error()));
                       if (s->emit) s->emit("editor-history-refresh", "null");
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"take_pending_editor_text", Route::sync, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> {
                       auto text = s->pending_editor_text.text.take();
                       return text ? Answer(json_string_literal(*text)) : commands::json_null();
                     },
                     {}});
  entries.push_back({"take_pending_editor_failure", Route::sync, {},
                     [s](const Args&, const CallContext&) -> Result<Answer> {
                       auto failure = s->pending_editor_text.failure.take();
                       return failure ? Answer(json_string_literal(*failure)) : commands::json_null();
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::api
