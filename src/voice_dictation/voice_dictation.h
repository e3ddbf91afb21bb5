// Dictation as the program holds it: the published settings, the chord the
// keyboard hook offers every key to, the command queue, the controller and
// the release monitor, built from the ports the composition root passes.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "config/settings_reader.h"
#include "platform/audio_capture.h"
#include "voice_dictation/dictation_controller.h"
#include "voice_dictation/dictation_ports.h"
#include "voice_dictation/voice_command_queue.h"
#include "voice_dictation/voice_hotkey.h"
#include "voice_dictation/voice_state.h"

namespace velutrin::voice_dictation {

struct VoiceDictationPorts {
  const config::SettingsReader& settings;
  // Load, change and save the settings as one step (the settings store's update).
  std::function<Status(const std::function<Status(config::AppConfig&)>&)> update_settings;
  platform::AudioCapture& audio;
  ChordKeyState& keys;
  DictationDesktop& desktop;
  Transcriber& transcriber;
  RecordingSounds& sounds;
  ModelDownloadState& download;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  std::filesystem::path runtime_dir;
  // Loads the speech model (blocking). Run on a background thread when
  // dictation is on, the model installed and neither loaded nor being
  // downloaded; may be empty.
  std::function<void()> preload_voice_model;
  // Whether the user can start a recording here: the chord is the keyboard
  // hook's, and where the hooks never see the user (the Linux build) nothing
  // starts one.
  bool chord_served{true};
};

class VoiceDictation {
 public:
  explicit VoiceDictation(VoiceDictationPorts ports);
  ~VoiceDictation();
  VoiceDictation(const VoiceDictation&) = delete;
  VoiceDictation& operator=(const VoiceDictation&) = delete;

  // Start-up: publishes the settings, starts the workers and the release
  // monitor, warms up the microphone and preloads the model.
  [[nodiscard]] Status init_voice_dictation();
  // After the dictation keys of the settings changed.
  void apply_voice_settings();
  // After the model is installed: dictation is switched on in the settings
  // file and published; a failed save changes nothing and returns its text.
  [[nodiscard]] Status enable_voice_after_download();
  // Start-up: offers the model download 150 ms later when it is missing.
  void show_voice_startup_prompt();
  void cancel_voice_recording();
  // Loads the model in the background when dictation is on, the model is
  // installed and neither loaded, loading nor being downloaded.
  void preload_voice_model() { preload(); }
  [[nodiscard]] VoiceStatus voice_status() const;

  // What the keyboard hook calls for every key.
  [[nodiscard]] keyboard_hook::VoiceDictationHotkey& hotkey() { return hotkey_; }
  [[nodiscard]] VoiceState& state() { return state_; }
  [[nodiscard]] DictationController& controller() { return controller_; }
  [[nodiscard]] VoiceCommandSink& commands() { return commands_; }

 private:
  void publish_settings();
  void warm_up();
  void preload();

  VoiceDictationPorts ports_;
  VoiceState state_;
  VoiceCommandQueue commands_;
  VoiceHotkey hotkey_;
  DictationController controller_;
  std::unique_ptr<VoiceReleaseMonitor> monitor_;
  std::atomic<bool> initialized_{false};
  // Declared last: its jobs reach the members above.
  DelayedActions background_;
};

}  // namespace velutrin::voice_dictation
