#include "commands/keyboard_assistance.h"

#include "config/defaults.h"

namespace velutrin::commands {
namespace {

bool read(const std::function<bool()>& flag) { return flag && flag(); }

}  // namespace

Json check_keyboard_assistance(const KeyboardAssistancePorts& ports) {
  // A hook that is not installed is never ready, whatever its health says.
  const bool ready = ports.keyboard_hook_available && read(ports.keyboard_installed) && read(ports.keyboard_healthy);
  const config::AppConfig settings = ports.load_settings ? ports.load_settings() : config::default_app_config("en");
  Json status = Json::object();
  status["keyboard_ready"] = ready;
  status["capture_active"] = read(ports.capture_active);
  status["voice_active"] = read(ports.voice_active);
  status["replacement_active"] = read(ports.replacement_active);
  status["ai_enabled"] = settings.general.ai_hotkeys_enabled;
  status["watchdog_enabled"] = settings.general.modifier_watchdog_enabled;
  status["keyboard_hook_available"] = ports.keyboard_hook_available;
  return status;
}

Status add_keyboard_assistance_command(Dispatcher& dispatcher, KeyboardAssistancePorts ports) {
  return dispatcher.add({"check_keyboard_assistance", Route::inline_call, {},
                         [ports = std::move(ports)](const Args&, const CallContext&) -> Result<Answer> {
                           return json_value(check_keyboard_assistance(ports));
                         },
                         {}});
}

}  // namespace velutrin::commands
