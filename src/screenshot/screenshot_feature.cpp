#include "screenshot/screenshot_feature.h"

#include "screenshot/screenshot_commands.h"

namespace velutrin::screenshot {

ScreenshotFeature::ScreenshotFeature(ScreenshotFeatureDeps deps)
    : capture(RegionCapturePorts{deps.host, deps.screen, deps.native, deps.own, deps.settings, deps.clock,
                                 deps.sleeper, deps.spawner, deps.track_event, nullptr},
              CaptureWindowPorts{deps.host, deps.own, deps.spawner, deps.open_window_by_label}),
      actions(capture, RegionActionPorts{deps.settings, deps.clipboard, deps.gate, deps.add_history_image,
                                         deps.track_event, deps.environment, deps.runtime_folder, deps.clock,
                                         deps.utc_offset}),
      editor(capture, pending, EditorHandoffPorts{deps.host, deps.clock, deps.sleeper, deps.spawner, deps.track_event, deps.editor_hidden}),
      recognition(deps.ocr, deps.track_event) {}

Status ScreenshotFeature::register_commands(commands::Dispatcher& dispatcher,
                                            std::function<void()> clear_start_hidden) {
  return register_screenshot_commands(
      dispatcher, ScreenshotCommandOwners{capture, actions, editor, pending, recognition, std::move(clear_start_hidden)});
}

}  // namespace velutrin::screenshot
