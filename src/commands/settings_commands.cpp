#include "commands/settings_commands.h"

#include "commands/command_helpers.h"
#include "config/config_writer.h"
#include "platform/page_protocol.h"

namespace velutrin::commands {

Status add_settings_commands(Dispatcher& dispatcher, SettingsCommandPorts ports) {
  auto shared = std::make_shared<SettingsCommandPorts>(std::move(ports));
  std::vector<CommandEntry> entries;
  entries.push_back({"get_app_config", Route::sync, {},
                     [shared](const Args&, const CallContext&) -> Result<Answer> {
                       return Answer(config::app_config_to_json(shared->store.load()));
                     },
                     {}});
  // A page that names the record it started from (`baseConfig`) changes
  // only what it edited; without it the record is applied whole.
  entries.push_back({"set_app_config", Route::sync,
                     {{"newConfig", ArgType::settings_record}, {"baseConfig", ArgType::optional_settings_record}},
                     [shared](const Args& args, const CallContext&) -> Result<Answer> {
                       Json arguments = Json::object();
                       arguments["newConfig"] = args.record("newConfig");
                       auto record = shared->store.decode_app_config_arg(arguments);
                       if (!record) return fail(record.error());
                       const Json& base_value = args.record("baseConfig");
                       if (base_value.is_null() || !shared->apply_changes) return nothing_or(shared->apply(*record));
                       auto base = config::decode_app_config_arg(Json{{"baseConfig", base_value}},
                                                                 shared->store.default_config(), "baseConfig");
                       if (!base) return fail(base.error());
                       return nothing_or(shared->apply_changes(*base, *record));
                     },
                     {}});
  entries.push_back({"config_exists", Route::sync, {},
                     [shared](const Args&, const CallContext&) -> Result<Answer> {
                       return json_value(Json(shared->store.exists()));
                     },
                     {}});
  entries.push_back({"get_system_ui_language", Route::sync, {},
                     [shared](const Args&, const CallContext&) -> Result<Answer> {
                       return Answer(platform::page_protocol::quoted(shared->store.system_ui_language()));
                     },
                     {}});
  entries.push_back(
      {"complete_onboarding",
       Route::async,
       {{"language", ArgType::text}, {"theme", ArgType::text}, {"voiceEnabled", ArgType::boolean}},
       [shared](const Args& args, const CallContext&) -> Result<Answer> {
         // Only onboarding's own choices are applied over the record it
         // read: a tray toggle saved in between is kept, not written back.
         const config::AppConfig loaded = shared->store.load();
         config::AppConfig record = shared->onboarding_record(loaded, args.text("language"), args.text("theme"),
                                                              args.boolean("voiceEnabled"));
         const Status applied = shared->apply_changes ? shared->apply_changes(loaded, record) : shared->apply(record);
         if (!applied) return fail(applied.error());
         if (shared->choose_startup_windows) shared->choose_startup_windows(record);
         return json_null();
       },
       Pool::window_workers,
       "Window worker failed: "});
  return add_all(dispatcher, std::move(entries));
}

}  // namespace velutrin::commands
