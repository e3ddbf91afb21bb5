// Fakes of what the screenshot parts reach (clock, sleeper, settings, the
// program's own windows, clipboard, environment, screen, text recognition)
// and the screenshot parts built on them as the program builds them, for
// the screenshot tests and the command table.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clipboard_manager/clipboard_gate.h"
#include "config/defaults.h"
#include "config/settings_reader.h"
#include "platform/clipboard.h"
#include "platform/environment.h"
#include "platform/ocr.h"
#include "platform/own_windows.h"
#include "platform/screen_source.h"
#include "screenshot/editor_handoff.h"
#include "screenshot/pending_captures.h"
#include "screenshot/region_actions.h"
#include "screenshot/region_capture.h"
#include "screenshot/screenshot_commands.h"
#include "screenshot/screenshot_feature.h"
#include "screenshot/text_recognition.h"

namespace velutrin::screenshot::testing {

class ManualClock final : public Clock {
 public:
  Millis now{100'000};
  WallTime wall_now{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + std::chrono::hours{14}};
  [[nodiscard]] Millis monotonic() const override { return now; }
  [[nodiscard]] WallTime wall() const override { return wall_now; }
};

class NotingSleeper final : public Sleeper {
 public:
  void sleep_for(Millis duration) override {
    const std::lock_guard lock(mutex);
    waits.push_back(duration);
    if (after_wait) after_wait(waits.size());
  }
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
  std::mutex mutex;
  std::vector<Millis> waits;
  std::function<void(std::size_t count)> after_wait;
};

class FixedSettings final : public config::SettingsReader {
 public:
  FixedSettings() : record(config::default_app_config("en")) {}
  [[nodiscard]] config::AppConfig load() const override { return record; }
  config::AppConfig record;
};

// Top-level windows of this process by handle value.
class FakeOwnWindows final : public platform::OwnWindows {
 public:
  struct Window {
    bool visible{true};
    bool minimised{false};
    bool ours{true};
  };
  std::map<std::uint64_t, Window> windows;
  std::vector<std::string> calls;

  std::vector<platform::OwnTopLevelWindow> visible_own_windows() override {
    std::vector<platform::OwnTopLevelWindow> found;
    for (const auto& [value, window] : windows) {
      if (window.visible && window.ours) found.push_back({handle(value), window.minimised});
    }
    return found;
  }
  bool is_own_window(platform::NativeHandle window) override {
    const auto found = windows.find(window.value);
    return found != windows.end() && found->second.ours;
  }
  void show_window(platform::NativeHandle window, std::int32_t command) override {
    const char* name = command == platform::sw_hide               ? "hide"
                       : command == platform::sw_shownoactivate   ? "show_no_activate"
                       : command == platform::sw_showminnoactive ? "show_minimised"
                                                                  : "show_other";
    calls.push_back(std::string(name) + ":" + std::to_string(window.value));
    if (auto found = windows.find(window.value); found != windows.end()) {
      found->second.visible = command != platform::sw_hide;
    }
  }
  Status make_borderless_popup(platform::NativeHandle window) override {
    calls.push_back("popup:" + std::to_string(window.value));
    return ok();
  }
  static platform::NativeHandle handle(std::uint64_t value) {
    return platform::NativeHandle{platform::NativeHandle::Kind::fake, value};
  }
};

class FakeClipboard final : public platform::Clipboard {
 public:
  std::optional<platform::RgbaImage> image;
  bool fails{false};
  std::uint32_t sequence_number() override { return 0; }
  Result<std::optional<std::u16string>> read_text() override { return std::nullopt; }
  Result<platform::ClipboardImage> read_image() override { return platform::ClipboardImage{.image = image, .refused = {}}; }
  Result<bool> marked_secret() override { return false; }
  Status write_text(std::u16string_view) override { return fail("not used"); }
  Status write_image(const platform::RgbaImage& written) override {
    if (fails) return fail("the clipboard is held by another program");
    image = written;
    return ok();
  }
  Result<platform::ClipboardSnapshot> snapshot() override { return platform::ClipboardSnapshot{}; }
  Status restore(const platform::ClipboardSnapshot&) override { return ok(); }
  Status set_change_listener(std::function<void()>) override { return ok(); }
};

class FakeEnvironment final : public platform::Environment {
 public:
  std::map<std::string, std::string, std::less<>> variables;
  std::optional<std::string> variable(std::string_view name) const override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::filesystem::path> executable_path() const override { return std::nullopt; }
  std::map<platform::KnownFolder, std::filesystem::path> folders;
  std::optional<std::filesystem::path> known_folder(platform::KnownFolder folder) const override {
    const auto found = folders.find(folder);
    if (found == folders.end()) return std::nullopt;
    return found->second;
  }
};

// A screen with one display of one colour.
class PlainScreen final : public platform::ScreenSource {
 public:
  Result<std::vector<platform::ScreenDisplay>> displays() override {
    return std::vector<platform::ScreenDisplay>{{0, 0, 64, 32, 1.0}};
  }
  Result<platform::RgbaImage> grab(const platform::ScreenDisplay&) override {
    return platform::RgbaImage{64, 32, std::vector<std::uint8_t>(64U * 32U * 4U, 128)};
  }
  void flush() override {}
};

// Answers every image with the result it was given, and notes what it read.
class FakeOcrEngine final : public platform::OcrEngine {
 public:
  platform::OcrSupport supported{true, std::string("en-US"), std::nullopt};
  Result<platform::OcrResult> answer = platform::OcrResult{};
  std::vector<std::size_t> read_sizes;
  platform::OcrSupport support() override { return supported; }
  Result<platform::OcrResult> recognize(std::span<const std::uint8_t> image) override {
    read_sizes.push_back(image.size());
    return answer;
  }
  void cancel_all() override {}
};

// Every screenshot part over the host and screen given, on the fakes
// above; events recorded.
class ScreenshotParts {
 public:
  ScreenshotParts(platform::Host& host, platform::NativeWindows& native, platform::ScreenSource& screen,
                  Spawner& spawner, const std::filesystem::path& runtime_folder)
      : feature(ScreenshotFeatureDeps{host,
                                      native,
                                      screen,
                                      own,
                                      ocr,
                                      clipboard,
                                      gate,
                                      [this](const platform::RgbaImage& image) { history.push_back(image); },
                                      settings,
                                      environment,
                                      runtime_folder,
                                      clock,
                                      sleeper,
                                      spawner,
                                      [this](std::string_view event) { note(event); },
                                      [](std::string_view) {},
                                      [](WallTime) { return std::chrono::seconds{0}; }}) {}

  [[nodiscard]] Status register_on(commands::Dispatcher& dispatcher) {
    return feature.register_commands(dispatcher, [] {});
  }
  [[nodiscard]] std::vector<std::string> events() {
    const std::lock_guard lock(mutex);
    return recorded;
  }

  ManualClock clock;
  NotingSleeper sleeper;
  FixedSettings settings;
  FakeOwnWindows own;
  FakeClipboard clipboard;
  clipboard_manager::ClipboardGate gate{clock};
  FakeEnvironment environment;
  FakeOcrEngine ocr;
  std::vector<platform::RgbaImage> history;

 private:
  std::mutex mutex;
  std::vector<std::string> recorded;
  void note(std::string_view event) {
    const std::lock_guard lock(mutex);
    recorded.emplace_back(event);
  }

 public:
  ScreenshotFeature feature;  // last: built on everything above
  PendingCaptures& pending = feature.pending;
  RegionCapture& capture = feature.capture;
  RegionActions& actions = feature.actions;
  EditorHandoff& editor = feature.editor;
  TextRecognition& recognition = feature.recognition;
};

}  // namespace velutrin::screenshot::testing
