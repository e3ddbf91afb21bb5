#include "tests/e2e/stand_in_back_end.h"

#include <vector>

#include "config/config_writer.h"
#include "config/defaults.h"
#include "config/normalize.h"
#include "shell/window_labels.h"

namespace velutrin::testing {
namespace {

using commands::Answer;
using commands::Args;
using commands::CallContext;
using commands::CommandEntry;
using commands::Json;
using commands::Route;

constexpr platform::Rgba kTransparent{0, 0, 0, 0};

// The indicator builder's attributes: a small transparent orb window above
// all others, without a taskbar button, a shadow or the focus.
platform::WindowSpec indicator_spec(std::string_view label) {
  platform::WindowSpec spec;
  spec.label = std::string(label);
  spec.entry = "index.html";
  spec.title = "Velutrin";
  spec.size = {56, 56};
  spec.resizable = false;
  spec.visible = false;
  spec.focused = false;
  spec.decorations = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.shadow = false;
  spec.centered = true;
  spec.background = kTransparent;
  return spec;
}

platform::WindowSpec bridge_spec() {
  platform::WindowSpec spec;
  spec.label = std::string(shell::labels::launcher_bridge);
  spec.entry = "index.html";
  spec.title = "Velutrin";
  spec.size = {1, 1};
  spec.resizable = false;
  spec.visible = false;
  spec.focused = false;
  spec.transparent = true;
  spec.skip_taskbar = true;
  spec.centered = false;
  spec.background = kTransparent;
  return spec;
}

}  // namespace

void ScriptedVoiceStatus::set(Flags flags) {
  const std::lock_guard lock(mutex_);
  flags_ = flags;
}

Json ScriptedVoiceStatus::status_record() const {
  const std::lock_guard lock(mutex_);
  return Json{{"model_installed", false},  {"partial_download_present", false}, {"partial_download_bytes", 0},
              {"partial_download_total", 0}, {"model_loaded", false},           {"model_loading", false},
              {"voice_enabled", false},      {"starting", flags_.starting},     {"recording", flags_.recording},
              {"transcribing", flags_.transcribing}, {"downloading", false},    {"error", nullptr}};
}

Status create_indicator_windows(platform::Host& host) {
  const auto startup = indicator_spec(shell::labels::startup_indicator);
  if (auto created = host.create_window(startup); !created) return created;
  if (auto shown = host.show(startup.label); !shown) return shown;
  return host.create_window(bridge_spec());
}

Status add_stand_in_commands(commands::Dispatcher& dispatcher, platform::Host& host,
                             const ScriptedVoiceStatus& voice) {
  std::vector<CommandEntry> entries;
  // The settings as a first run has them: the normalised English defaults;
  // no file is read or written.
  entries.push_back({"get_app_config", Route::sync, {},
                     [](const Args&, const CallContext&) -> Result<Answer> {
                       config::AppConfig defaults = config::default_app_config("en");
                       config::normalize_app_config(defaults);
                       return Answer(config::app_config_to_json(defaults));
                     },
                     {}});
  // Dictation is not built: its status comes from the test's script, on a
  // window worker as the real command runs.
  entries.push_back({"get_voice_status", Route::async, {},
                     [&voice](const Args&, const CallContext&) -> Result<Answer> {
                       return commands::json_value(voice.status_record());
                     },
                     commands::Pool::window_workers, "Voice status worker failed: "});
  // The indicator windows are not built: the start-up indicator's page says
  // it is up, and the window is hidden through the framework; a missing
  // window is no error.
  entries.push_back({"startup_ui_ready", Route::inline_call, {},
                     [&host](const Args&, const CallContext&) -> Result<Answer> {
                       if (host.has_window(shell::labels::startup_indicator)) {
                         (void)host.hide(shell::labels::startup_indicator);
                       }
                       return commands::json_null();
                     },
                     {}});
  for (auto& entry : entries) {
    if (dispatcher.has(entry.name)) continue;
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::testing
