#include "commands/shell_commands.h"

#include <charconv>

#include "commands/command_helpers.h"
#include "commands/page_events.h"
#include "common/build_settings.h"
#include "platform/page_protocol.h"
#include "shell/window_labels.h"

namespace velutrin::commands {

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
                       return nothing_or(windows.open_window_by_label(args.text("label")));
                     },
                     Pool::window_workers, "Window worker failed: "});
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
                       if (auto opened = windows.open_window_by_label(shell::labels::settings); !opened) {
                         return fail(opened.error());
                       }
                       (void)windows.host().emit(events::settings_open_tab, "\"account\"");
                       return json_null();
                     },
                     Pool::window_workers, "Window worker failed: "});
  return add_all(dispatcher, std::move(entries));
}

Status add_startup_ready_command(Dispatcher& dispatcher, std::function<void()> hide_startup_indicator) {
  return dispatcher.add({"startup_ui_ready", Route::inline_call, {},
                         [hide = std::move(hide_startup_indicator)](const Args&, const CallContext&) -> Result<Answer> {
                           hide();
                           return json_null();
                         },
                         {}});
}

}  // namespace velutrin::commands
