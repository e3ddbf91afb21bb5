#include "main/desktop_services.h"

#include "platform/host.h"
#include "shell/window_labels.h"

namespace velutrin::app {
namespace {

api::PageEventSink page_events(platform::Host& host) {
  return [&host](std::string_view event, std::string_view payload) { (void)host.emit(event, payload); };
}

}  // namespace

DesktopServices::DesktopServices(DesktopServicesPorts ports)
    : history_window_(ports.shell,
                      [deferred = ports.deferred_by_capture] {
                        return deferred && deferred(shell::labels::history);
                      }),
      clipboard_(ClipboardServicePorts{
          ports.runtime_folder, ports.clock, ports.sleeper, ports.spawner, ports.clipboard.clipboard(),
          ports.clipboard.window_messages(), ports.windows, ports.keys, history_window_,
          [offset = ports.local_utc_offset](WallTime time) {
            return offset ? offset(time).value_or(std::chrono::seconds(0)) : std::chrono::seconds(0);
          },
          [&host = ports.shell.host()] { (void)host.emit("clipboard-history-refresh", "null"); },
          [&shell = ports.shell] { return shell.hide_app_window(shell::labels::history); }, ports.track_event,
          // The X11 owner serves each paste itself, so the restore waits for
          // the target's request; Windows never counts them and waits the
          // full time.
          clipboard_manager::TextPasteTiming{.wait_until_served = true}}),
      correction_desktop_(CorrectionDesktopPorts{
          clipboard_.gate(), clipboard_.text_operations(), ports.windows, ports.keys,
          [&indicators = ports.indicators] { indicators.show_capture_indicator(); },
          [&indicators = ports.indicators] { indicators.set_capture_indicator_state(); },
          [&host = ports.shell.host()](std::string_view caption, std::string_view text) {
            (void)host.message_box(caption, text, platform::MessageBoxKind::warning);
          },
          [&shell = ports.shell](std::string text) { shell.open_text_in_editor(std::move(text)); },
          [&shell = ports.shell](std::string error) { shell.open_failure_in_editor(std::move(error)); }}),
      ai_(AiServicePorts{ports.http, ports.endpoints, ports.settings, ports.usage, ports.clock, ports.sleeper,
                         ports.spawner, ports.runtime_folder, correction_desktop_, ports.hotkeys,
                         ports.shell.editor_hand_off(), ports.open_browser, page_events(ports.shell.host()),
                         ports.local_utc_offset, ports.sign_in_timings, ports.connection_waiter}) {}

}  // namespace velutrin::app
