// Dictation as the program holds it: the microphone, the chord's view of the
// session's keys, the speech engine and the dictation itself, bound to the
// shell's windows, the clipboard's text paste and the usage statistics
// through plain functions the composition root fills in.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/abandoned_threads.h"
#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "config/settings_store.h"
#include "main/owned_threads.h"
#include "model_download/model_downloader.h"
#include "platform/audio_capture.h"
#include "platform/audio_output.h"
#include "platform/http.h"
#include "platform/key_state.h"
#include "platform/keyboard_layouts.h"
#include "platform/last_input.h"
#include "platform/window_system.h"
#include "voice_cues/recording_cues.h"
#include "voice_dictation/dictation_ports.h"
#include "voice_dictation/engine_transcriber.h"
#include "voice_dictation/pinned_paste.h"
#include "voice_dictation/voice_dictation.h"
#include "voice_dictation/voice_hotkey.h"

namespace velutrin::app {

// What dictation reaches outside itself, each bound by the composition root.
struct VoiceDesktopPorts {
  std::function<void(std::string_view event, std::string_view payload_json)> emit;
  std::function<void()> show_capture_indicator;
  std::function<void()> hide_capture_indicator;
  // The voice prompt window, made when it is not there yet; why not, when it
  // could not be.
  std::function<Status()> open_voice_prompt_window;
  // A modal error box with no owner, on top; returns when it is closed.
  std::function<void(std::string_view caption, std::string_view text)> show_error_box;
  std::function<void(std::string_view text)> paste_text;
  std::function<void(std::string_view name)> track_event;
  std::function<std::string()> ui_language;
  // The session's windows: live phrases go only to the window that was in
  // front when the chord went down. Without it they go to the front.
  platform::WindowSystem* windows{nullptr};
};

// What the speech model download reaches outside dictation.
struct VoiceModelDownloadPorts {
  // The program's HTTPS client; without one every download fails to start.
  platform::HttpClient* http{nullptr};
  std::function<void()> hide_voice_prompt;
  std::function<Status()> show_voice_install_notice;
};

struct VoiceServicePorts {
  std::filesystem::path runtime_dir;
  config::SettingsStore& settings;
  platform::KeyState& key_state;
  platform::KeyboardLayouts& layouts;
  // The session's time, in which its held keys repeat.
  platform::LastInput& last_input;
  // The microphone: the system's default one in the program.
  std::unique_ptr<platform::AudioCapture> audio;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  // Takes a model load the quit gave up while it still runs; kept by the
  // composition root beyond this service.
  AbandonedThreads& abandoned_loads;
  VoiceDesktopPorts desktop;
  // The speakers for the cue tones, muted while a recording runs: the
  // system's default output in the program; none plays no cue and mutes
  // nothing.
  std::unique_ptr<platform::AudioOutput> output{};
  VoiceModelDownloadPorts model_download{};
  // Whether the dictation chord reaches the program: false where the hooks
  // never see the user's keys (the Linux build).
  bool chord_served{true};
};

class VoiceService {
 public:
  explicit VoiceService(VoiceServicePorts ports);
  // Whatever way the program ends, the dictation's workers are not held by
  // a model load when they are joined.
  ~VoiceService() { transcriber_.abandon_load(); }
  VoiceService(const VoiceService&) = delete;
  VoiceService& operator=(const VoiceService&) = delete;

  // Set-up's step: the dictation starts its own workers and joins them when
  // it goes, so the entry kept for quitting has no thread of its own.
  [[nodiscard]] Result<OwnedThread> start();

  [[nodiscard]] voice_dictation::VoiceDictation& dictation() { return dictation_; }
  // The page commands of the model download run on it.
  [[nodiscard]] model_download::ModelDownloader& model_download() { return download_; }
  // The quit's step: a model load under way is given up, so the dictation's
  // workers return from it at once.
  void abandon_model_load() { transcriber_.abandon_load(); }

 private:
  class Desktop final : public voice_dictation::DictationDesktop {
   public:
    explicit Desktop(VoiceDesktopPorts ports);
    void emit(std::string_view event, std::string_view payload_json) override;
    void show_capture_indicator() override;
    void hide_capture_indicator() override;
    bool open_voice_prompt_window() override;
    void show_error_box(std::string_view caption, std::string_view text) override;
    void paste_text(std::string_view text) override;
    [[nodiscard]] platform::Hwnd paste_target() override;
    [[nodiscard]] bool paste_text_into(platform::Hwnd target, std::string_view text) override;
    void track_event(std::string_view name) override;
    [[nodiscard]] std::string ui_language() override;

   private:
    VoiceDesktopPorts ports_;
    std::optional<voice_dictation::PinnedPaste> pinned_;
  };

  std::unique_ptr<platform::AudioCapture> audio_;
  std::unique_ptr<platform::AudioOutput> output_;
  std::unique_ptr<voice_cues::RecordingCues> cues_;
  voice_dictation::SilentRecordingSounds silent_;
  Spawner& spawner_;
  voice_dictation::SessionChordKeyState keys_;
  Desktop desktop_;
  voice_dictation::EngineTranscriber transcriber_;
  std::filesystem::path runtime_dir_;
  model_download::ModelDownloader download_;
  // Declared last: its workers reach every member above.
  voice_dictation::VoiceDictation dictation_;
};

}  // namespace velutrin::app
