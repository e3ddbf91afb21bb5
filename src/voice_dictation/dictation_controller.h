// The dictation controller: turns the hotkey's commands into recordings,
// keeps the one active recording, stops it and has its audio transcribed and
// typed, or throws it away on cancel. Commands run one at a time on the
// command worker; transcriptions run one at a time on a second worker, so
// dictations are typed in the order they were spoken, live phrases included.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/audio_capture.h"
#include "voice_dictation/delayed_actions.h"
#include "voice_dictation/dictation_ports.h"
#include "voice_dictation/microphone_capture.h"
#include "common/serial_worker.h"
#include "voice_dictation/voice_command.h"
#include "voice_dictation/voice_hotkey.h"
#include "voice_dictation/voice_state.h"

namespace velutrin::voice_dictation {

struct DictationParts {
  VoiceState& state;
  VoiceHotkey& hotkey;
  VoiceCommandSink& commands;
  platform::AudioCapture& audio;
  DictationDesktop& desktop;
  Transcriber& transcriber;
  RecordingSounds& sounds;
  ModelDownloadState& download;
  const Clock& clock;
  Sleeper& sleeper;
  std::filesystem::path runtime_dir;
};

// The status record the pages poll, in its key order.
struct VoiceStatus {
  bool model_installed{false};
  bool partial_download_present{false};
  std::uint64_t partial_download_bytes{0};
  std::uint64_t partial_download_total{0};
  bool model_loaded{false};
  bool model_loading{false};
  bool voice_enabled{false};
  bool starting{false};
  bool recording{false};
  bool transcribing{false};
  bool downloading{false};
  std::optional<std::string> error;

  [[nodiscard]] std::string to_json() const;
};

// The three download fields of the status, with or without a runtime.
void fill_partial_download(VoiceStatus& status, const std::filesystem::path& runtime_dir,
                           const ModelDownloadState& download);

class DictationController {
 public:
  explicit DictationController(DictationParts parts);
  ~DictationController();
  DictationController(const DictationController&) = delete;
  DictationController& operator=(const DictationController&) = delete;

  // Starts the transcription worker and the timers.
  [[nodiscard]] Status start(Spawner& spawner);

  // On the command worker.
  void handle_voice_command(VoiceCommand command);
  // Cuts the fixed waits short so the workers can be joined at exit.
  void shutdown();

  [[nodiscard]] VoiceStatus build_voice_status() const;
  // The page command and the settings window's hide: forget the chord, end
  // a recording without transcribing it.
  void cancel_voice_recording();

  // The last failure as the status shows it; the model load and download
  // set and clear it too.
  [[nodiscard]] std::optional<std::string> last_error() const;
  void set_last_error(std::optional<std::string> text);

 private:
  struct LastError {
    std::string text;
    bool from_microphone{false};
  };
  struct Runtime {
    std::optional<ActiveRecording> recording;
    std::optional<LastError> last_error;
    bool pending_start{false};
  };
  void start_recording(std::uint64_t generation);
  void stop_recording(std::uint64_t generation);
  void cancel_recording(std::uint64_t generation);

  // The runtime lock, tried every 2 ms for up to 120 ms.
  [[nodiscard]] std::unique_lock<std::mutex> lock_runtime_bounded();
  // Takes the recording out of the runtime (lock held) and clears its flags.
  [[nodiscard]] std::optional<ActiveRecording> take_recording_locked();
  // Clears the flags of a recording taken out of the runtime.
  void note_recording_taken(const ActiveRecording& recording);
  void begin_voice_recording(Runtime& runtime, ActiveRecording recording);
  void finish_voice_recording(ActiveRecording& recording, bool transcribe);
  void finish_and_transcribe(ActiveRecording recording);
  void reset_recording_indicators();
  void hide_capture_indicator();
  void emit_blocked(std::string_view reason, std::string_view message);
  void show_recording_failed_dialog(const std::string& error);
  void show_model_load_failed_dialog(const std::string& error);

  [[nodiscard]] CaptureCallbacks capture_callbacks(std::uint64_t generation);
  // On the transcription worker.
  void transcribe_live_phrase(LivePhrases& live, const std::vector<float>& phrase);
  void transcribe_final(const std::vector<float>& samples, std::uint32_t rate, std::uint16_t channels);
  void note_transcription(const Result<std::optional<std::string>>& result);

  // A fixed wait that shutdown() ends early.
  void pause(WakeSignal& signal, Millis duration);

  DictationParts parts_;
  std::atomic<bool> stopping_{false};
  // The recording whose sounds and output mute are running (0: none), so a
  // stop that cannot reach the recording itself can still end them.
  std::atomic<std::uint64_t> sounding_recording_{0};
  std::unique_ptr<WakeSignal> command_pause_;
  std::unique_ptr<WakeSignal> transcription_pause_;
  mutable std::mutex runtime_mutex_;
  Runtime runtime_;
  SerialWorker transcriptions_;
  DelayedActions timers_;
};

}  // namespace velutrin::voice_dictation
