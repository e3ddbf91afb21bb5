#include "commands/served_system_settings_command.h"

namespace velutrin::commands {

Json served_system_settings_json(const platform::ServedSystemSettings& served) {
  Json answer = Json::object();
  answer["touchpad_block"] = served.touchpad_block;
  answer["accessibility_shortcut_policy"] = served.accessibility_shortcut_policy;
  return answer;
}

Status add_served_system_settings_command(Dispatcher& dispatcher, platform::ServedSystemSettings served) {
  return dispatcher.add({"get_served_system_settings", Route::inline_call, {},
                         [served](const Args&, const CallContext&) -> Result<Answer> {
                           return json_value(served_system_settings_json(served));
                         },
                         {}});
}

}  // namespace velutrin::commands
