// The real keyboard hook and engine on the simulated session, with the small
// fixture dictionaries: tests type physical keys and read the window's text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_log_files.h"
#include "config/defaults.h"
#include "fixture_dictionaries.h"
#include "input/key_injector.h"
#include "input/unseen_input_watch.h"
#include "input/watched_injection.h"
#include "keyboard_hook/keyboard_hook.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::keyboard_hook::testing {

// The seed of this run of a random test: `base` the first time, a new one
// (of the same parity) at each repetition, so --gtest_repeat tries new
// timings while a single run stays the same.
inline std::uint32_t seed_for_run(std::uint32_t base) {
  static std::mutex mutex;
  static std::map<std::uint32_t, std::uint32_t> runs;
  const std::lock_guard lock(mutex);
  return base + 15838U * runs[base]++;
}

// The session's timing: milliseconds as an ideal clock keeps them, or
// Windows' own: the last-input time and event times in timer ticks, waits
// ending at ticks, keys that repeat while held, and one event in ten reaching
// the hooks late, by up to 290 ms.
enum class Timing { exact, windows };

inline sim::SessionTiming windows_timing(std::uint32_t seed) { return sim::SessionTiming::windows(Millis(290), seed); }

// Dictation's hotkey step as the hook sees it: passive, except that it can
// be made to stall the callback on one key, as a slow step would.
class StallingVoiceStep final : public VoiceDictationHotkey {
 public:
  explicit StallingVoiceStep(sim::VirtualTime& time) : time_(time) {}
  void stall_on(platform::VirtualKey key, Millis how_long) {
    stall_for_.store(how_long.count());
    stall_key_.store(key);
  }
  bool handle_voice_hotkey_event(const VoiceHotkeyEvent& event, std::uint32_t) override {
    if (event.key_down && event.vk == stall_key_.load()) {
      stall_key_.store(0);
      time_.sleep_for(Millis(stall_for_.load()));
    }
    return false;
  }
  bool reset_voice_hotkey_state() override { return false; }
  [[nodiscard]] bool voice_hotkey_held() const override { return false; }

 private:
  sim::VirtualTime& time_;
  std::atomic<platform::VirtualKey> stall_key_{0};
  std::atomic<std::int64_t> stall_for_{0};
};

// Forwards the hook's health reports to a monitor a test sets up later.
class HealthRelay final : public HookHealth {
 public:
  void forward_to(HookHealth* target) { target_.store(target); }
  void emit_hook_status() override {
    if (auto* target = target_.load()) target->emit_hook_status();
  }
  void report_slow_callback(std::string_view hook, std::uint64_t milliseconds) override {
    if (auto* target = target_.load()) target->report_slow_callback(hook, milliseconds);
  }

 private:
  std::atomic<HookHealth*> target_{nullptr};
};

// The failsafe as a test chooses it: passive until a test hands it one.
class FailsafeRelay final : public ModifierFailsafe {
 public:
  void forward_to(ModifierFailsafe* target) { target_.store(target); }
  void set_enabled(bool enabled) override {
    if (auto* target = target_.load()) target->set_enabled(enabled);
  }
  void look_closely() override {
    if (auto* target = target_.load()) target->look_closely();
  }

 private:
  std::atomic<ModifierFailsafe*> target_{nullptr};
};

// The hotkey and remap steps as a test chooses them: passive until a test
// hands it the real ones.
class HotkeyStepsRelay final : public HotkeyAndRemapSteps {
 public:
  void forward_to(HotkeyAndRemapSteps* target) { target_.store(target); }
  void apply(const HookSettings& settings, const config::GeneralConfig& general) override {
    if (auto* target = target_.load()) target->apply(settings, general);
  }
  [[nodiscard]] bool win_hotkey_mode() const override {
    auto* target = target_.load();
    return target != nullptr && target->win_hotkey_mode();
  }
  void start_alt_menu_suppression() override {
    if (auto* target = target_.load()) target->start_alt_menu_suppression();
  }
  bool hold_back(const input::KeyEvent& event) override {
    auto* target = target_.load();
    return target != nullptr && target->hold_back(event);
  }
  void shortcut_end_seen() override {
    if (auto* target = target_.load()) target->shortcut_end_seen();
  }
  [[nodiscard]] bool holding_keys() const override {
    auto* target = target_.load();
    return target != nullptr && target->holding_keys();
  }
  [[nodiscard]] bool worker_wake_due() const override {
    auto* target = target_.load();
    return target != nullptr && target->worker_wake_due();
  }
  void wake_worker() override {
    if (auto* target = target_.load()) target->wake_worker();
  }
  bool match_hotkeys(const input::KeyEvent& event) override {
    auto* target = target_.load();
    return target != nullptr && target->match_hotkeys(event);
  }
  bool win_key_and_clipboard_release(const input::KeyEvent& event) override {
    auto* target = target_.load();
    return target != nullptr && target->win_key_and_clipboard_release(event);
  }
  bool key_down_rules(const input::KeyEvent& event) override {
    auto* target = target_.load();
    return target != nullptr && target->key_down_rules(event);
  }
  bool key_up_rules(const input::KeyEvent& event) override {
    auto* target = target_.load();
    return target != nullptr && target->key_up_rules(event);
  }
  void reset_trackers() override {
    if (auto* target = target_.load()) target->reset_trackers();
  }
  void forget_held_chords() override {
    if (auto* target = target_.load()) target->forget_held_chords();
  }

 private:
  std::atomic<HotkeyAndRemapSteps*> target_{nullptr};
};

// The session's last-input time, counting how often it is read: each of the
// failsafe's passes reads it once.
class CountingLastInput final : public platform::LastInput {
 public:
  explicit CountingLastInput(platform::LastInput& session) : session_(session) {}
  std::optional<std::uint32_t> last_input_tick() override {
    reads_.fetch_add(1);
    return session_.last_input_tick();
  }
  std::uint32_t tick_count() override { return session_.tick_count(); }
  [[nodiscard]] std::uint64_t reads() const { return reads_.load(); }

 private:
  platform::LastInput& session_;
  std::atomic<std::uint64_t> reads_{0};
};

class HookEngineTest : public ::testing::Test {
 protected:
  static std::filesystem::path scratch_folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '-');
    const auto folder = std::filesystem::temp_directory_path() / ("velutrin-hook-" + name);
    std::filesystem::remove_all(folder);
    return folder;
  }

  void SetUp() override {
    dictionaries.load();
    injector.add_release_listener([this] { hook.on_modifiers_released(); });
    auto thread = hook.start(time);
    ASSERT_TRUE(thread.has_value());
    hook_thread = std::move(*thread);
    desktop.settle();
    ASSERT_TRUE(hook.installed());
  }

  void TearDown() override {
    desktop.advance(std::chrono::milliseconds(3000));
    hook.request_end();
    desktop.settle();
    hook_thread.join();
    std::filesystem::remove_all(dicts_dir_);
  }

  // Lets the re-typing workers run to their end.
  void finish() { desktop.advance(std::chrono::milliseconds(3000)); }
  // Types `keys` into a window the hook has not seen a key of yet. The first
  // key shows the hook the new window, and the worker learns whether it
  // takes our keys before the next key comes, as it does long before a
  // typist's next key; the rest follows as one burst. A whole burst at one
  // instant would leave that look to the threads' order in real time, and a
  // word ended before it is judged only afterwards (the tests of a window
  // slow to open show that path).
  [[nodiscard]] bool type_into_new_window(std::string_view keys) {
    return desktop.type(keys.substr(0, 1)).has_value() && desktop.type(keys.substr(1)).has_value();
  }
  // The session's time runs on until `busy` is false, or two minutes: on a
  // busy PC each re-typing of a long burst waits for the keys before it to
  // come back through late hooks.
  void advance_while(const std::function<bool()>& busy) {
    for (int i = 0; i < 1200 && busy(); ++i) desktop.advance(std::chrono::milliseconds(100));
  }

  void apply(const std::function<void(config::GeneralConfig&)>& change) {
    config::GeneralConfig general = config::default_general_config("en");
    change(general);
    hook.apply_hook_settings(general);
  }

  [[nodiscard]] std::vector<std::string> tracked() {
    const std::lock_guard lock(events_mutex);
    return events;
  }

  // Every injected key event, flattened.
  [[nodiscard]] std::vector<platform::KeyEvent> injected() {
    std::vector<platform::KeyEvent> all;
    for (const auto& call : desktop.send_input_calls()) {
      for (const auto& record : call.records) {
        if (const auto* key = std::get_if<platform::KeyEvent>(&record)) all.push_back(*key);
      }
    }
    return all;
  }

  [[nodiscard]] std::size_t injected_count(platform::VirtualKey vk, std::uint32_t flags) {
    std::size_t count = 0;
    for (const auto& key : injected()) count += (key.vk == vk && key.flags == flags) ? 1U : 0U;
    return count;
  }

  std::filesystem::path dicts_dir_{scratch_folder()};
  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  // As in the program: every send of the program's input first looks for
  // input no hook saw, and the hooks note what they see.
  CountingLastInput last_input{desktop};
  input::UnseenInputWatch unseen_input{last_input, time};
  input::WatchedInjection injection{desktop, unseen_input};
  platform::InputPorts ports{input::with_injection(desktop.ports(), injection)};
  input::KeyInjector injector{injection, desktop, time, time};
  autoswitch::InjectorModifierRelease modifiers{injector};
  autoswitch::Dictionaries dictionaries{autoswitch::testing::fixture_word_lists(),
                                        {dicts_dir_ / "dicts" / "en_user.txt", dicts_dir_ / "dicts" / "ru_user.txt"}};
  // Off until a test turns debug logging on.
  autoswitch::EngineLogFiles log{dicts_dir_, time, {}};
  std::mutex events_mutex;
  std::vector<std::string> events;
  // The local date the learn-word tally belongs to.
  std::string today{"2026-03-07"};
  [[nodiscard]] std::filesystem::path prompt_state_file() const {
    return dicts_dir_ / "double-shift-prompt-state.json";
  }
  autoswitch::LearnWordPorts learn_word_ports() {
    return {prompt_state_file(),
            [this] {
              const std::lock_guard lock(events_mutex);
              return today;
            },
            [] { return std::string("en"); },
            [this](autoswitch::Language language, std::string_view word) -> Status {
              auto added = dictionaries.add_user_word(autoswitch::language_code(language), word);
              if (!added) return fail(added.error());
              return ok();
            },
            [] { return platform::Hwnd{0}; }};
  }
  autoswitch::AutoswitchEngine engine{autoswitch::EnginePorts{
      ports, time, time, time, dictionaries, modifiers, log,
      [this](std::string_view name) {
        const std::lock_guard lock(events_mutex);
        events.emplace_back(name);
      },
      learn_word_ports()}};
  PassiveNeighbours neighbours;
  StallingVoiceStep voice{time};
  HealthRelay health;
  HotkeyStepsRelay hotkey_steps;
  FailsafeRelay failsafe_relay;
  KeyboardHook hook{KeyboardHookPorts{ports, time, time, engine, modifiers,
                                      HookNeighbours{neighbours, neighbours, voice, hotkey_steps, failsafe_relay, health},
                                      &unseen_input}};
  Thread hook_thread;
};

}  // namespace velutrin::keyboard_hook::testing
