#include "main/voice_service.h"

#include <utility>

#include "common/build_settings.h"
#include "common/log.h"
#include "model_download/model_archive.h"
#include "voice_dictation/model_files.h"

namespace velutrin::app {

VoiceService::VoiceService(VoiceServicePorts ports)
    : audio_(std::move(ports.audio)),
      output_(std::move(ports.output)),
      cues_(output_ ? std::make_unique<voice_cues::RecordingCues>(*output_, ports.clock, ports.sleeper) : nullptr),
      spawner_(ports.spawner),
      keys_(ports.key_state, ports.layouts, ports.last_input),
      desktop_(std::move(ports.desktop)),
      transcriber_(voice_dictation::voice_model_dir(ports.runtime_dir),
                   {ports.spawner, ports.abandoned_loads},
                   [this](std::string_view event, std::string_view payload) { desktop_.emit(event, payload); },
                   // A model that cannot load refuses every press with the way
                   // to fix it, and the pages show why; a load that works clears it.
                   [this](std::optional<std::string> error) {
                     if (error) log_line(*error);
                     dictation_.controller().set_last_error(std::move(error));
                   }),
      runtime_dir_(ports.runtime_dir),
      download_(model_download::ModelDownloadPorts{
          .runtime_dir = ports.runtime_dir,
          .http = ports.model_download.http,
          .archive_url = "https://" + std::string(build::model_download_host) + "/files/velutrin-model-v3.zip",
          .clock = ports.clock,
          .limits = model_download::build_archive_limits(),
          .emit = [this](std::string_view event, std::string_view payload) { desktop_.emit(event, payload); },
          .track_event = [this](std::string_view name) { desktop_.track_event(name); },
          .set_last_error = [this](std::optional<std::string> text) {
            dictation_.controller().set_last_error(std::move(text));
          },
          .enable_voice_after_download = [this] { return dictation_.enable_voice_after_download(); },
          .hide_voice_prompt = std::move(ports.model_download.hide_voice_prompt),
          .show_voice_install_notice = std::move(ports.model_download.show_voice_install_notice),
          .preload_voice_model = [this] { dictation_.preload_voice_model(); },
      }),
      dictation_(voice_dictation::VoiceDictationPorts{
          ports.settings,
          [&store = ports.settings](const std::function<Status(config::AppConfig&)>& change) {
            return store.update(change);
          },
          *audio_,
          keys_,
          desktop_,
          transcriber_,
          cues_ ? static_cast<voice_dictation::RecordingSounds&>(*cues_) : silent_,
          download_,
          ports.clock,
          ports.sleeper,
          ports.spawner,
          ports.runtime_dir,
          // A failed load is in the voice status already.
          [this] { (void)transcriber_.load(); },
          ports.chord_served}) {}

Result<OwnedThread> VoiceService::start() {
  // A model swap that a crash cut short is mended before anything looks
  // for the model.
  model_download::restore_interrupted_replacement(voice_dictation::voice_model_dir(runtime_dir_));
  // Dictation works without its sounds; the log says why they are missing.
  if (cues_) {
    if (auto started = cues_->start(spawner_); !started) log_line("voice cues are not available: " + started.error());
  }
  if (auto started = dictation_.init_voice_dictation(); !started) return fail(started.error());
  // Quitting joins nothing here: the dictation stops and joins its workers
  // when it is destroyed, after the hook thread that feeds it has ended.
  return OwnedThread{"velutrin-voice-dictation", Thread{}, {}};
}

VoiceService::Desktop::Desktop(VoiceDesktopPorts ports) : ports_(std::move(ports)) {
  if (ports_.windows != nullptr) {
    pinned_.emplace(*ports_.windows, [this](std::string_view text) { paste_text(text); });
  }
}

void VoiceService::Desktop::emit(std::string_view event, std::string_view payload_json) {
  if (ports_.emit) ports_.emit(event, payload_json);
}
void VoiceService::Desktop::show_capture_indicator() {
  if (ports_.show_capture_indicator) ports_.show_capture_indicator();
}
void VoiceService::Desktop::hide_capture_indicator() {
  if (ports_.hide_capture_indicator) ports_.hide_capture_indicator();
}
bool VoiceService::Desktop::open_voice_prompt_window() {
  if (!ports_.open_voice_prompt_window) return false;
  const Status opened = ports_.open_voice_prompt_window();
  if (!opened) log_line("failed to open voice model prompt: " + opened.error());
  return opened.has_value();
}
void VoiceService::Desktop::show_error_box(std::string_view caption, std::string_view text) {
  if (ports_.show_error_box) ports_.show_error_box(caption, text);
}
void VoiceService::Desktop::paste_text(std::string_view text) {
  if (ports_.paste_text) ports_.paste_text(text);
}
platform::Hwnd VoiceService::Desktop::paste_target() { return pinned_ ? pinned_->foreground_target() : 0; }
bool VoiceService::Desktop::paste_text_into(platform::Hwnd target, std::string_view text) {
  if (pinned_) return pinned_->paste_into(target, text);
  paste_text(text);
  return true;
}
void VoiceService::Desktop::track_event(std::string_view name) {
  if (ports_.track_event) ports_.track_event(name);
}
std::string VoiceService::Desktop::ui_language() { return ports_.ui_language ? ports_.ui_language() : "en"; }

}  // namespace velutrin::app
