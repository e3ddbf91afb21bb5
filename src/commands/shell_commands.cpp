#include "commands/shell_commands.h"

#include <charconv>

#include "common/build_settings.h"
#include "platform/page_protocol.h"
#include "shell/window_labels.h"

namespace velutrin::commands {
namespace {

Result<Answer> nothing_or(const Status& status) {
  if (!status) return fail(status.error());
  return json_null();
}

// A failure of the blocking worker surfaces as an exception in the task; the
// dispatcher turns it into the entry's prefix and the description.
Status blocking(const std::function<Status()>& work) {
  auto outcome = run_blocking<void>(work);
  if (!outcome) throw std::runtime_error(outcome.error());
  return *outcome;
}

}  // namespace

Status add_shell_commands(Dispatcher& dispatcher, shell::WindowShell& windows) {
  std::uint32_t build_number = 0;
  std::from_chars(build::build_number.data(), build::build_number.data() + build::build_number.size(), build_number);
  std::vector<CommandEntry> entries;
  entries.push_back({"get_build_number", Route::inline_call, {},
                     [build_number](const Args&, const CallContext&) -> Result<Answer> {
                       return json_value(Json(build_number));
                     },
                     {}});
  entries.push_back({"open_app_window", Route::async, {{"label", ArgType::text}},
                     [&windows](const Args& args, const CallContext&) -> Result<Answer> {
                       return nothing_or(blocking([&] { return windows.open_window_by_label(args.text("label")); }));
                     },
                     "Window worker failed: "});
  entries.push_back({"hide_app_window", Route::sync, {{"label", ArgType::text}},
                     [&windows](const Args& args, const CallContext&) -> Result<Answer> {
                       return nothing_or(windows.hide_app_window(args.text("label")));
                     },
                     {}});
  entries.push_back({"minimize_app_window", Route::sync, {{"label", ArgType::text}},
                     [&windows](const Args& args, const CallContext&) -> Result<Answer> {
                       return nothing_or(windows.minimize_app_window(args.text("label")));
                     },
                     {}});
  entries.push_back({"position_editor_window", Route::sync, {},
                     [&windows](const Args&, const CallContext&) -> Result<Answer> {
                       return nothing_or(windows.position_editor_window());
                     },
                     {}});
  entries.push_back({"take_pending_settings_tab", Route::sync, {},
                     [&windows](const Args&, const CallContext&) -> Result<Answer> {
                       const auto tab = windows.pending_settings_tab().take();
                       return tab ? Answer(platform::page_protocol::quoted(*tab)) : json_null();
                     },
                     {}});
  entries.push_back({"open_settings_account", Route::async, {},
                     [&windows](const Args&, const CallContext&) -> Result<Answer> {
                       windows.pending_settings_tab().put("account");
                       if (auto opened = blocking([&] { return windows.open_window_by_label(shell::labels::settings); });
                           !opened) {
                         return fail(opened.error());
                       }
                       (void)windows.host().emit("settings-open-tab", "\"account\"");
                       return json_null();
                     },
                     "Window worker failed: "});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::commands
