// A dictation set up on virtual time with a scripted microphone, a model
// folder on disk and fakes that record what the user would see: events,
// the indicator, message boxes, pasted text, cues.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/app_config.h"
#include "config/settings_reader.h"
#include "platform/sim/sim_microphone.h"
#include "platform/sim/virtual_time.h"
#include "temp_folder/temp_folder.h"
#include "voice_dictation/voice_dictation.h"

namespace velutrin::voice_dictation::testing {

class RecordingDesktop final : public DictationDesktop {
 public:
  void emit(std::string_view event, std::string_view payload) override {
    note(std::string(event) + " " + std::string(payload));
  }
  void show_capture_indicator() override { note("indicator shown"); }
  void hide_capture_indicator() override { note("indicator hidden"); }
  bool open_voice_prompt_window() override {
    note("voice prompt");
    return prompt_opens;
  }
  void show_error_box(std::string_view caption, std::string_view text) override {
    note("box " + std::string(caption) + ": " + std::string(text));
  }
  void paste_text(std::string_view text) override { note("paste " + std::string(text)); }
  platform::Hwnd paste_target() override { return front.load(); }
  bool paste_text_into(platform::Hwnd target, std::string_view text) override {
    if (target != 0 && target != front.load()) {
      if (!target_reachable.load()) return false;
      front = target;
    }
    note("paste " + std::string(text));
    return true;
  }
  void track_event(std::string_view name) override { note("track " + std::string(name)); }
  std::string ui_language() override { return "en"; }

  std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(log_, {});
  }
  bool prompt_opens{true};
  // The window in front, and whether a pinned window can be raised again.
  std::atomic<platform::Hwnd> front{7};
  std::atomic<bool> target_reachable{true};

 private:
  void note(std::string line) {
    const std::lock_guard lock(mutex_);
    log_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> log_;
};

// Answers with scripted texts in order; records what it was given.
class ScriptedTranscriber final : public Transcriber {
 public:
  Result<std::optional<std::string>> transcribe(std::span<const float> samples, std::uint32_t rate,
                                                std::uint16_t channels) override {
    const std::lock_guard lock(mutex_);
    calls.push_back({samples.size(), rate, channels});
    if (samples.empty()) return std::optional<std::string>{};
    if (answers.empty()) return std::optional<std::string>{""};
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
  bool model_loaded() const override {
    // The status asks this under the controller's runtime lock: a stalled
    // answer keeps that lock busy for as long as a test needs.
    in_status.store(true);
    while (stall_status.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    in_status.store(false);
    return loaded.load();
  }
  bool model_loading() const override { return false; }

  struct Call {
    std::size_t samples;
    std::uint32_t rate;
    std::uint16_t channels;
  };
  std::mutex mutex_;
  std::atomic<bool> loaded{true};
  std::atomic<bool> stall_status{false};
  mutable std::atomic<bool> in_status{false};
  std::deque<Result<std::optional<std::string>>> answers;
  std::vector<Call> calls;
};

class SoundLog final : public RecordingSounds {
 public:
  void recording_began(std::uint64_t id, bool cues) override {
    const std::lock_guard lock(mutex_);
    log.push_back("began " + std::to_string(id) + (cues ? " with cues" : ""));
  }
  void recording_ended(std::uint64_t id, bool cues) override {
    const std::lock_guard lock(mutex_);
    log.push_back("ended " + std::to_string(id) + (cues ? " with cues" : ""));
  }
  std::mutex mutex_;
  std::vector<std::string> log;
};

class FakeDownload final : public ModelDownloadState {
 public:
  bool downloading() const override { return active; }
  std::optional<DownloadProgress> last_progress() const override { return progress; }
  bool active{false};
  std::optional<DownloadProgress> progress;
};

class FixedSettings final : public config::SettingsReader {
 public:
  config::AppConfig load() const override {
    const std::lock_guard lock(mutex_);
    return record;
  }
  mutable std::mutex mutex_;
  config::AppConfig record;
};

class HeldKeys final : public ChordKeyState {
 public:
  bool is_down(platform::VirtualKey vk) override {
    const std::lock_guard lock(mutex_);
    return down.contains(vk);
  }
  std::uint32_t vsc_to_vk_ex(std::uint32_t) override { return 0; }
  // The session's time stays where it is: no repeat is ever due.
  std::uint32_t tick_count() override { return 0; }
  void set(std::set<platform::VirtualKey> keys) {
    const std::lock_guard lock(mutex_);
    down = std::move(keys);
  }

 private:
  std::mutex mutex_;
  std::set<platform::VirtualKey> down;
};

class DictationFixture : public ::testing::Test {
 protected:
  DictationFixture() { settings.record.general.voice_live_mode_enabled = false; }

  void make(bool initialize = true) {
    dictation = std::make_unique<VoiceDictation>(VoiceDictationPorts{
        settings,
        [this](const std::function<Status(config::AppConfig&)>& change) -> Status {
          if (settings_unwritable) return fail("Access is denied.");
          const std::lock_guard lock(settings.mutex_);
          return change(settings.record);
        },
        microphone,
        keys,
        desktop,
        engine ? *engine : static_cast<Transcriber&>(transcriber),
        sounds_override != nullptr ? *sounds_override : sounds,
        download,
        time,
        time,
        time,
        folder.path(),
        [this] { ++preloads; },
        chord_served});
    if (initialize) {
      ASSERT_TRUE(dictation->init_voice_dictation());
      settle();
      (void)desktop.take();
    }
  }

  // A model folder whose four files are `from`'s, or placeholders.
  void install_model(const std::filesystem::path& from = {}) {
    const auto dir = folder.path() / "models" / "velutrin-model-v3";
    std::filesystem::create_directories(dir);
    if (!from.empty()) {
      std::filesystem::copy(from, dir, std::filesystem::copy_options::recursive);
      return;
    }
    for (const char* name : {"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "nemo128.onnx", "vocab.txt"}) {
      std::ofstream(dir / name) << "x";
    }
  }

  void settle() { ASSERT_TRUE(time.run_until_idle()); }

  // Ctrl+Shift, the default chord, as the hook offers it.
  void press() {
    keys.set({17, 16});
    auto& hotkey = dictation->hotkey();
    (void)hotkey.handle_voice_hotkey_event({0, 162, 0x1D, true, false}, 1U);
    (void)hotkey.handle_voice_hotkey_event({2, 160, 0x2A, true, false}, 1U | (1U << 16U));
    settle();
  }
  void release() {
    keys.set({});
    auto& hotkey = dictation->hotkey();
    (void)hotkey.handle_voice_hotkey_event({2, 160, 0x2A, false, false}, 1U);
    (void)hotkey.handle_voice_hotkey_event({0, 162, 0x1D, false, false}, 0U);
    settle();
  }
  // `ms` of one value at the microphone's 48 kHz mono, in 10 ms buffers.
  void speak(int ms, std::int16_t value) {
    std::vector<std::int16_t> buffer(480, value);
    for (int i = 0; i < ms / 10; ++i) microphone.deliver_i16(buffer);
    settle();
  }

  sim::VirtualTime time;
  platform::sim::SimMicrophone microphone;
  HeldKeys keys;
  RecordingDesktop desktop;
  ScriptedTranscriber transcriber;
  // When set, used instead of the scripted one.
  std::unique_ptr<Transcriber> engine;
  SoundLog sounds;
  // When set, used instead of the log.
  RecordingSounds* sounds_override{nullptr};
  FakeDownload download;
  FixedSettings settings;
  bool settings_unwritable{false};
  std::atomic<int> preloads{0};
  // Whether the dictation chord reaches the program (the keyboard hook sees the user).
  bool chord_served{true};
  test_support::TempFolder folder;
  std::unique_ptr<VoiceDictation> dictation;
};

}  // namespace velutrin::voice_dictation::testing
