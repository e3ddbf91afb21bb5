#include "voice_dictation/voice_dictation.h"

#include "common/log.h"
#include "config/normalize.h"
#include "voice_dictation/microphone_capture.h"
#include "voice_dictation/model_files.h"

namespace velutrin::voice_dictation {
namespace {

constexpr Millis kStartupPromptDelay{150};

}  // namespace

VoiceDictation::VoiceDictation(VoiceDictationPorts ports)
    : ports_(std::move(ports)),
      commands_(ports_.sleeper),
      hotkey_(state_, commands_),
      controller_(DictationParts{state_, hotkey_, commands_, ports_.audio, ports_.desktop, ports_.transcriber,
                                 ports_.sounds, ports_.download, ports_.clock, ports_.sleeper, ports_.runtime_dir}),
      background_(ports_.clock, ports_.sleeper) {}

VoiceDictation::~VoiceDictation() {
  // The monitor queues commands and the command worker calls the
  // controller: both end before the controller goes.
  monitor_.reset();
  controller_.shutdown();
  background_.stop();
  commands_.stop();
}

void VoiceDictation::publish_settings() {
  state_.publish(VoiceSettingsSnapshot::from_config(ports_.settings.load().general));
}

void VoiceDictation::warm_up() {
  platform::AudioCapture& audio = ports_.audio;
  background_.run_after(Millis{0}, [&audio] { probe_default_microphone(audio); });
}

Status VoiceDictation::init_voice_dictation() {
  if (initialized_.load()) return ok();
  publish_settings();
  (void)hotkey_.forget_held_chord();
  if (auto started = commands_.start(ports_.spawner, [this](VoiceCommand command) {
        controller_.handle_voice_command(command);
      });
      !started) {
    return started;
  }
  if (auto started = controller_.start(ports_.spawner); !started) return started;
  if (auto started = background_.start(ports_.spawner); !started) return started;
  monitor_ = std::make_unique<VoiceReleaseMonitor>(hotkey_, ports_.keys, ports_.sleeper);
  if (auto started = monitor_->start(ports_.spawner); !started) return started;
  initialized_.store(true);
  if (state_.enabled.load()) warm_up();
  preload();
  return ok();
}

void VoiceDictation::apply_voice_settings() {
  publish_settings();
  if (!state_.enabled.load()) {
    // Switched off: a running recording is thrown away, never typed. No stop
    // may be queued ahead of the cancel, or it would take the recording first.
    (void)hotkey_.forget_held_chord();
    state_.starting.store(false);
    state_.recording.store(false);
    const std::uint64_t generation = state_.command_generation.fetch_add(1) + 1;
    commands_.queue_voice_command({generation, VoiceCommandCode::cancel});
    return;
  }
  // New settings end the chord held under the old ones (its recording is
  // stopped and typed, as on a release).
  (void)hotkey_.end_held_chord();
  if (initialized_.load()) warm_up();
  preload();
}

void VoiceDictation::preload() {
  if (!initialized_.load() || !ports_.preload_voice_model || !state_.enabled.load()) return;
  if (ports_.download.downloading() || ports_.transcriber.model_loaded() || ports_.transcriber.model_loading()) return;
  if (!is_voice_model_installed(ports_.runtime_dir)) return;
  background_.run_after(Millis{0}, ports_.preload_voice_model);
}

Status VoiceDictation::enable_voice_after_download() {
  const Status saved = ports_.update_settings([](config::AppConfig& config) -> Status {
    config.general.voice_enabled = true;
    config::normalize_app_config(config);
    return ok();
  });
  if (!saved) return saved;
  apply_voice_settings();
  return ok();
}

void VoiceDictation::show_voice_startup_prompt() {
  if (!initialized_.load()) {
    log_line("voice startup prompt: skipped (runtime not initialized)");
    return;
  }
  const auto& dir = ports_.runtime_dir;
  const bool installed = is_voice_model_installed(dir);
  // Where nothing can start a recording, a model download is not worth
  // offering at every start.
  const bool show = !installed && ports_.chord_served;
  const auto text = [](bool value) { return value ? "true" : "false"; };
  log_line(std::string("voice startup prompt: installed=") + text(installed) +
           ", partial=" + text(has_partial_download(dir)) +
           ", voice_enabled=" + text(ports_.settings.load().general.voice_enabled) +
           ", chord_served=" + text(ports_.chord_served) + ", show=" + text(show));
  if (!show) return;
  DictationDesktop& desktop = ports_.desktop;
  background_.run_after(kStartupPromptDelay, [&desktop] { (void)desktop.open_voice_prompt_window(); });
}

void VoiceDictation::cancel_voice_recording() { controller_.cancel_voice_recording(); }

VoiceStatus VoiceDictation::voice_status() const {
  if (initialized_.load()) return controller_.build_voice_status();
  VoiceStatus status;
  fill_partial_download(status, ports_.runtime_dir, ports_.download);
  status.error = "Voice runtime is not initialized";
  return status;
}

}  // namespace velutrin::voice_dictation
