#include "main/ai_service.h"

#include "platform/secure_random.h"

namespace velutrin::app {

AiService::AiService(AiServicePorts ports)
    : ports_(std::move(ports)),
      client_(ports_.http, ports_.endpoints),
      corrector_(client_, ports_.settings, ports_.usage),
      profiles_(client_, ports_.settings, ports_.usage),
      sign_in_(api::SiteSignIn::Ports{client_, ports_.settings, profiles_, ports_.usage, ports_.open_browser,
                                      ports_.emit, ports_.clock, ports_.connection_waiter},
               ports_.sign_in_timings),
      editor_(client_, ports_.settings, ports_.usage),
      history_(ports_.runtime_folder,
               api::EditorHistoryPorts{ports_.clock, ports_.local_utc_offset,
                                       []() -> Result<std::string> {
                                         auto id = platform::new_random_uuid();
                                         if (!id) return fail(id.error());
                                         return format_uuid(*id);
                                       }}),
      status_(ports_.clock, ports_.usage),
      hotkey_flow_(api::CorrectionHotkeyFlow::Ports{
          ports_.desktop, [this](std::string_view text) { return corrector_.correct_text(text); }, status_,
          ports_.emit, ports_.sleeper, ports_.spawner,
          api::AiHotkeyKeys{[&hotkeys = ports_.hotkeys] {
                              return static_cast<platform::VirtualKey>(hotkeys.current()->alt_n.vk);
                            },
                            [&hotkeys = ports_.hotkeys] {
                              return static_cast<platform::VirtualKey>(hotkeys.current()->alt_y.vk);
                            }}}) {}

AiService::~AiService() { stop(); }

Status AiService::register_commands(commands::Dispatcher& dispatcher) {
  return api::register_api_commands(
      dispatcher, api::ApiCommandServices{corrector_, status_, sign_in_, profiles_, editor_, history_,
                                          ports_.pending_editor_text, ports_.emit});
}

}  // namespace velutrin::app
