// Dictation as the program composes it, end to end: the keyboard hook on the
// simulated session offers the chord to dictation, a scripted microphone
// speaks, the speech engine runs a generated model, and the words arrive in
// the focused editor through the clipboard's own text paste. The pages reach
// the same dictation through the command table, and a saved settings change
// reaches it through the apply step.
#include "main/voice_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <thread>

#include "api/service_endpoints.h"
#include "commands/command_table.h"
#include "common/log.h"
#include "common/strict_json.h"
#include "config_test_ports.h"
#include "main/desktop_services.h"
#include "main/settings_apply.h"
#include "input/unseen_input_watch.h"
#include "input/watched_injection.h"
#include "main/typing_assistance.h"
#include "platform/http.h"
#include "platform/input_session.h"
#include "platform/sim/sim_audio_output.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_microphone.h"
#include "platform/threads.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/support/sim_program/sim_program_ports.h"
#include "voice_dictation/voice_commands.h"

namespace velutrin::app {
namespace {

using namespace std::chrono_literals;

using velutrin::testing::NoUsage;
using velutrin::testing::SimSession;
using velutrin::testing::SimSystemClipboard;

// The generated model emits token k on an 80 ms model frame whose mean is
// k / 100 (1 "hello", 2 "world", 3 ",", 4 "."); the engine's frame f starts
// at our 48 kHz mono sample 3 (1280 f - 8000).
std::vector<std::int16_t> hello_world_at_48k_mono() {
  const std::vector<std::pair<int, double>> tokens{{7, 0.01}, {9, 0.03}, {11, 0.02}, {13, 0.04}};
  std::vector<std::int16_t> audio(static_cast<std::size_t>(3 * (1280 * 15 - 8000)), 0);
  for (const auto& [frame, mean] : tokens) {
    const int begin = 3 * (1280 * frame - 8000);
    for (int i = begin; i < begin + 3 * 1280; ++i) {
      audio[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(mean * 32767));
    }
  }
  return audio;
}

// One live phrase at 48 kHz mono: 200 ms of silence, a lead-in, then one
// 80 ms model frame per token. The segmenter keeps the 160 ms of silence
// before the lead-in, so the lead-in's 60 ms put the tokens on the model's
// frames; being negative it reads as no token. 800 ms of silence close it.
std::vector<std::int16_t> live_phrase_at_48k(const std::vector<int>& tokens) {
  std::vector<std::int16_t> audio(9600, 0);
  audio.resize(audio.size() + 2880, static_cast<std::int16_t>(std::lround(-0.01 * 32767)));
  for (const int token : tokens) {
    audio.resize(audio.size() + 3840, static_cast<std::int16_t>(std::lround(token * 327.67)));
  }
  audio.resize(audio.size() + 38400, 0);
  return audio;
}

// Three live phrases (their tokens) and the editor's text after each.
std::vector<std::pair<std::vector<int>, std::string>> three_live_phrases() {
  return {{{1, 3, 2}, "hello, world"},
          {{2, 1, 4}, "hello, world world hello."},
          {{1, 2, 4}, "hello, world world hello. hello world."}};
}

class VoiceDictationWiring : public ::testing::Test {
 protected:
  VoiceDictationWiring() {
    host.run_posted_inline = true;
    host.set_invoke_handler(dispatcher.handler());
    auto record = store.load();
    record.general.voice_enabled = true;
    record.general.voice_live_mode_enabled = false;
    EXPECT_TRUE(config::testing::write_record(store, record));
    const auto model = folder.path() / "models" / "velutrin-model-v3";
    std::filesystem::create_directories(model.parent_path());
    std::filesystem::copy(std::filesystem::path(VELUTRIN_SPEECH_TEST_MODELS) / "base", model,
                          std::filesystem::copy_options::recursive);
    microphone->set_script({true, platform::AudioInputConfig{1, 48000, platform::SampleFormat::i16}, {}, {}});
    typing.use_voice_hotkey(&voice.dictation().hotkey());
    paste_injection.watch_with(&typing.unseen_input());
    // As in the program: the hook hears of every modifier release of the paste.
    keys.add_release_listener([this] { typing.hook().on_modifiers_released(); });
    // As in the program: the paste types in turn with the re-typing.
    keys.type_through(&typing.engine());
    commands::KeyboardAssistancePorts assistance;
    assistance.voice_active = [this] { return voice.dictation().state().hotkey_held.load(); };
    EXPECT_TRUE(commands::register_commands(
        dispatcher, {windows, commands::SettingsCommandPorts{store, [this](config::AppConfig& changed) {
                                                               return applier.apply(changed);
                                                             }},
                     assistance, services.clipboard_commands(), services.ai_commands(), {},
                     [this](commands::Dispatcher& to) {
                       return voice_dictation::register_voice_commands(to, voice.dictation());
                     }}));
  }
  ~VoiceDictationWiring() override {
    threads.stop_all();
    keys.type_through(nullptr);
    services.clipboard().stop();
    // The dictation, made after the hook, goes before it.
    typing.use_voice_hotkey(nullptr);
  }

  struct PageAnswer {
    std::string json;
    std::string error;
  };
  PageAnswer call(std::string_view command, std::string_view args = "{}") {
    const auto answer = host.invoke("settings", command, args);
    const auto done = [&] { return answer->json || answer->error; };
    for (int i = 0; i < 10000 && answer->taken && !done(); ++i) std::this_thread::sleep_for(1ms);
    return {answer->json.value_or(""), answer->error.value_or("")};
  }

  // Dictation's workers run on the wall clock and the session on its own:
  // lets the session run until `done`, or gives up after a generous time.
  template <typename Done>
  bool wait_until(Done done) {
    for (int i = 0; i < 1000; ++i) {
      desktop.settle();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Live dictation with the failsafe, on a session with Windows' own timing
  // (hooks late as `seed` picks them, a new choice at each repeat of a test).
  void start_live_on_windows_timing(std::uint32_t seed) {
    desktop.set_timing(sim::SessionTiming::windows(Millis(290), seed));
    ASSERT_NO_FATAL_FAILURE(turn_on_live_mode());
    start();
    ASSERT_NO_FATAL_FAILURE(start_failsafe());
  }

  // The same with the session's time moving on meanwhile, at no more than
  // the wall clock's pace, for at most `limit` of it.
  template <typename Done>
  bool advance_until(Done done, Millis limit = Millis(3000)) {
    for (Millis moved{0}; moved <= limit; moved += Millis(10)) {
      desktop.settle();
      if (done()) return true;
      desktop.advance(Millis(10));
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // The pastes whose Ctrl+V went out with its last keys: the Ctrl key-up
  // and the release of every modifier after the V.
  [[nodiscard]] std::size_t pastes_sent() const {
    const auto calls = desktop.send_input_calls();
    std::size_t pastes = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      for (const auto& record : calls[i].records) {
        const auto* key = std::get_if<platform::KeyEvent>(&record);
        if (key == nullptr || key->vk != 0x56 || (key->flags & platform::keyeventf::keyup) == 0) continue;
        if (calls.size() - i > input::kModifierReleaseOrder.size() + 1) ++pastes;
      }
    }
    return pastes;
  }

  void turn_on_live_mode() {
    auto record = store.load();
    record.general.voice_live_mode_enabled = true;
    ASSERT_TRUE(config::testing::write_record(store, record));
  }
  // The default chord, Ctrl+Shift, as the user presses and lets go of it.
  void hold_chord() {
    desktop.press(platform::vk::lcontrol);
    desktop.press(platform::vk::lshift);
  }
  void let_go_of_chord() {
    desktop.release(platform::vk::lshift);
    desktop.release(platform::vk::lcontrol);
  }

  // The microphone hears `audio` in 10 ms buffers.
  void speak(const std::vector<std::int16_t>& audio) {
    for (std::size_t at = 0; at < audio.size(); at += 480) {
      const std::size_t count = std::min<std::size_t>(480, audio.size() - at);
      ASSERT_TRUE(microphone->deliver_i16(std::span<const std::int16_t>(audio.data() + at, count)))
          << "the microphone was closed at sample " << at;
    }
  }

  // The failsafe as the program starts it; it runs on the session's time.
  void start_failsafe() {
    auto failsafe = typing.start_modifier_failsafe();
    ASSERT_TRUE(failsafe) << failsafe.error();
    threads.keep(std::move(*failsafe));
  }

  void start() {
    auto dictation = voice.start();
    ASSERT_TRUE(dictation) << dictation.error();
    threads.keep(std::move(*dictation));
    auto hook = typing.start_keyboard_hook();
    ASSERT_TRUE(hook) << hook.error();
    threads.keep(std::move(*hook));
    desktop.settle();
  }

  sim::VirtualTime session_time;
  sim::SimDesktop desktop{session_time};
  SimSession session{session_time, desktop};
  SimSystemClipboard system_clipboard{desktop};
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  // As in the program, a paste first looks for input no hook saw, on the
  // watch of the program's hooks.
  class WatchedPasteInjection final : public platform::InputInjection {
   public:
    explicit WatchedPasteInjection(sim::SimDesktop& desktop) : desktop_(desktop) {}
    void watch_with(input::UnseenInputWatch* watch) { watch_.store(watch); }
    platform::SendInputResult send_input(std::span<const platform::InputRecord> records) override {
      input::UnseenInputWatch* const watch = watch_.load();
      if (watch == nullptr) return desktop_.send_input(records);
      return input::WatchedInjection(desktop_, *watch).send_input(records);
    }

   private:
    sim::SimDesktop& desktop_;
    std::atomic<input::UnseenInputWatch*> watch_{nullptr};
  };
  WatchedPasteInjection paste_injection{desktop};
  input::KeyInjector keys{paste_injection, desktop, clock, sleeper};
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  velutrin::testing::FakeHost host;
  velutrin::testing::FakeNativeWindows native;
  shell::WindowShell windows{host, native, sleeper, *spawner, shell::ShellPorts{}};
  shell::IndicatorWindows indicators{host, native, {}};
  config::testing::TempFolder folder;
  config::testing::FixedSystemLanguage english{0x0409};
  config::testing::MarkerProtector protector;
  config::testing::CountingSleeper settings_sleeper;
  config::SettingsStore store{folder.path(), english, protector, settings_sleeper};
  PublishedHotkeys hotkeys;
  NoUsage usage;
  // Never reached: no test here asks the web service anything.
  std::unique_ptr<platform::HttpClient> http = platform::make_http_client(api::api_client_options()).value();
  DesktopServices services{DesktopServicesPorts{folder.path(), clock, sleeper, *spawner, system_clipboard, desktop,
                                                keys, windows, indicators, store, hotkeys, *http,
                                                api::production_endpoints(), usage, {}, {}, {},
                                                [](WallTime) -> Result<std::chrono::seconds> { return 0s; },
                                                {}}};
  TypingAssistance typing{session, folder.path(), {}};
  platform::sim::SimMicrophone* microphone = nullptr;
  platform::sim::SimAudioOutput* speaker = nullptr;
  std::vector<std::string> indicator_log;
  std::mutex indicator_mutex;
  std::vector<std::string> error_boxes;
  std::atomic<int> prompts_opened{0};
  std::atomic<bool> prompt_fails{false};
  AbandonedThreads abandoned_loads;
  VoiceService voice{[this] {
    auto owned = std::make_unique<platform::sim::SimMicrophone>();
    microphone = owned.get();
    auto owned_speaker = std::make_unique<platform::sim::SimAudioOutput>(sleeper, *spawner);
    speaker = owned_speaker.get();
    const platform::InputPorts ports = desktop.ports();
    return VoiceServicePorts{
        folder.path(), store, ports.key_state, ports.layouts, ports.last_input, std::move(owned), clock, sleeper, *spawner,
        abandoned_loads, VoiceDesktopPorts{
            [this](std::string_view event, std::string_view payload) { (void)host.emit(event, payload); },
            [this] {
              const std::lock_guard lock(indicator_mutex);
              indicator_log.emplace_back("shown");
            },
            [this] {
              const std::lock_guard lock(indicator_mutex);
              indicator_log.emplace_back("hidden");
            },
            [this]() -> Status {
              if (prompt_fails.load()) return fail("the window could not be created");
              ++prompts_opened;
              return ok();
            },
            [this](std::string_view, std::string_view text) {
              const std::lock_guard lock(indicator_mutex);
              error_boxes.emplace_back(text);
            },
            [this](std::string_view text) { services.clipboard().text_paste().paste_text_via_clipboard(text); },
            {}, [] { return std::string("en"); }, &desktop},
        std::move(owned_speaker)};
  }()};
  SettingsApplier applier{store, hotkeys, [this] {
                            ApplyPorts ports;
                            ports.apply_voice_settings = [this] { voice.dictation().apply_voice_settings(); };
                            return ports;
                          }()};
  // Declared last: stopped first, before the parts the threads reach.
  OwnedThreads threads;
};

TEST_F(VoiceDictationWiring, HoldingTheChordAndSpeakingTypesTheWordsIntoTheFocusedEditor) {
  start();
  sim::SimWindow& editor = desktop.open_window();
  desktop.set_clipboard_text(u"the user's own clipboard");

  desktop.press(platform::vk::lcontrol);
  desktop.press(platform::vk::lshift);
  ASSERT_TRUE(wait_until([&] { return microphone->stream_playing(); })) << "the chord started no recording";
  EXPECT_EQ(Json::parse(call("check_keyboard_assistance").json)["voice_active"], true);
  const auto status = Json::parse(call("get_voice_status").json);
  EXPECT_EQ(status["recording"], true) << status.dump();
  // The start cue has played and the speakers go quiet while the user talks.
  EXPECT_TRUE(wait_until([&] { return speaker->muted(); })) << "the output was not muted during the recording";

  const auto audio = hello_world_at_48k_mono();
  for (std::size_t at = 0; at < audio.size(); at += 480) {
    const std::size_t count = std::min<std::size_t>(480, audio.size() - at);
    ASSERT_TRUE(microphone->deliver_i16(std::span<const std::int16_t>(audio.data() + at, count)));
  }
  desktop.release(platform::vk::lshift);
  desktop.release(platform::vk::lcontrol);

  ASSERT_TRUE(wait_until([&] { return editor.text() == "hello, world."; })) << "typed: " << editor.text();
  EXPECT_TRUE(wait_until([&] { return desktop.clipboard_text() == u"the user's own clipboard"; }))
      << "the clipboard is given back after the paste";
  EXPECT_EQ(Json::parse(call("check_keyboard_assistance").json)["voice_active"], false);
  // The speakers are back as they were, and a start and a stop cue played.
  EXPECT_FALSE(speaker->muted());
  EXPECT_EQ(speaker->mute_requests(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(wait_until([&] { return speaker->streams().size() == 2 && speaker->open_streams() == 0; }))
      << "cues played: " << speaker->streams().size();
  const std::lock_guard lock(indicator_mutex);
  EXPECT_EQ(indicator_log, (std::vector<std::string>{"shown", "hidden"}));
}

TEST_F(VoiceDictationWiring, LivePhrasesGoToTheEditorTheDictationStartedInWhenTheUserSwitchesAway) {
  ASSERT_NO_FATAL_FAILURE(turn_on_live_mode());
  start();
  sim::SimWindow& editor = desktop.open_window();
  hold_chord();
  ASSERT_TRUE(wait_until([&] { return microphone->stream_playing(); })) << "the chord started no recording";
  // The user clicks into a chat while still talking.
  sim::SimWindow& chat = desktop.open_window({.title = "Chat"});

  auto audio = hello_world_at_48k_mono();
  audio.resize(audio.size() + 48000 * 7 / 10, 0);  // the pause that closes the phrase
  ASSERT_NO_FATAL_FAILURE(speak(audio));
  EXPECT_TRUE(wait_until([&] { return !editor.text().empty(); })) << "the phrase was not typed";
  let_go_of_chord();
  ASSERT_TRUE(wait_until([&] { return !microphone->stream_open(); }));
  desktop.settle();
  EXPECT_EQ(editor.text(), "hello, world.");
  EXPECT_EQ(chat.text(), "") << "dictated words reached the window the user switched to";
}

TEST_F(VoiceDictationWiring, LiveDictationTypesEveryPhraseAndEndsOnlyWhenTheUserLetsGo) {
  ASSERT_NO_FATAL_FAILURE(turn_on_live_mode());
  start();
  sim::SimWindow& editor = desktop.open_window();
  hold_chord();
  ASSERT_TRUE(wait_until([&] { return microphone->stream_playing(); })) << "the chord started no recording";

  // Each phrase is pasted with Ctrl+V, whose injected key-ups leave the
  // system believing the chord is up while the user still holds it.
  const auto phrases = three_live_phrases();
  for (const auto& [tokens, typed] : phrases) {
    ASSERT_NO_FATAL_FAILURE(speak(live_phrase_at_48k(tokens)));
    ASSERT_TRUE(wait_until([&] { return editor.text() == typed; })) << "typed: " << editor.text();
    // Long enough for the release monitor's two looks and the stop's delay.
    std::this_thread::sleep_for(700ms);
    desktop.settle();
    ASSERT_TRUE(microphone->stream_playing()) << "the recording ended after \"" << typed << "\" with the chord held";
  }
  EXPECT_EQ(Json::parse(call("get_voice_status").json)["recording"], true);

  let_go_of_chord();
  ASSERT_TRUE(wait_until([&] { return !microphone->stream_open(); })) << "letting go did not end the recording";
  EXPECT_EQ(Json::parse(call("check_keyboard_assistance").json)["voice_active"], false);
  EXPECT_EQ(editor.text(), "hello, world world hello. hello world.");
}

// The same on a session with Windows' own timing, where the session's time
// runs on while the user talks: the keyboard repeats the chord's key pressed
// last, now and then late to the hook, and the chord held over several
// pasted phrases keeps the microphone on.
TEST_F(VoiceDictationWiring, ALiveDictationHeldOnABusyWindowsSessionRecordsEveryPhrase) {
  static std::uint32_t run = 0;
  ASSERT_NO_FATAL_FAILURE(start_live_on_windows_timing(6607U + 7919U * run++));
  sim::SimWindow& editor = desktop.open_window();
  hold_chord();
  ASSERT_TRUE(advance_until([&] { return microphone->stream_playing(); })) << "the chord started no recording";

  const auto phrases = three_live_phrases();
  for (const auto& [tokens, typed] : phrases) {
    const std::size_t pastes = pastes_sent();
    ASSERT_NO_FATAL_FAILURE(speak(live_phrase_at_48k(tokens)));
    // The session's time runs on meanwhile: a repeat late to the hook holds
    // the paste's keys behind it until the hook has it.
    ASSERT_TRUE(advance_until([&] { return editor.text() == typed; }, Millis(10000))) << "typed: " << editor.text();
    ASSERT_TRUE(advance_until([&] { return pastes_sent() > pastes; })) << "the paste's last keys were not sent";
    // Longer than the keyboard's slowest repeat, the hook's time-out and the
    // release monitor's two looks together.
    EXPECT_FALSE(advance_until([&] { return !microphone->stream_playing(); }, Millis(2500)))
        << "the recording ended after \"" << typed << "\" with the chord held";
    ASSERT_TRUE(voice.dictation().state().hotkey_held.load());
  }

  let_go_of_chord();
  ASSERT_TRUE(advance_until([&] { return !microphone->stream_open(); })) << "letting go did not end the recording";
  EXPECT_EQ(editor.text(), "hello, world world hello. hello world.");
}

// Live dictation with the chord held 15 s and more over three phrases, on a
// session with Windows' timing, at the keyboard repeat settings users have:
// Windows' defaults, the control panel's slowest, Filter Keys' slow repeat,
// and a keyboard that does not repeat (Filter Keys, some remote sessions).
// The pasted phrases leave the system saying the chord is up; the chord is
// the user's until a key-up is seen, and the recording goes on throughout.
struct LiveRepeatSetting {
  const char* name;
  std::optional<platform::KeyRepeat> repeat;
};

class LiveDictationAtRepeatSettings : public VoiceDictationWiring,
                                      public ::testing::WithParamInterface<LiveRepeatSetting> {};

TEST_P(LiveDictationAtRepeatSettings, RecordsForAsLongAsTheChordIsHeld) {
  static std::uint32_t run = 0;
  sim::SessionTiming timing = sim::SessionTiming::windows(Millis(290), 7103U + 7919U * run++);
  timing.auto_repeat = GetParam().repeat.has_value();
  if (GetParam().repeat) {
    timing.repeat_delay = GetParam().repeat->delay;
    timing.repeat_interval = GetParam().repeat->interval;
  }
  desktop.set_timing(timing);
  ASSERT_NO_FATAL_FAILURE(turn_on_live_mode());
  start();
  ASSERT_NO_FATAL_FAILURE(start_failsafe());
  sim::SimWindow& editor = desktop.open_window();
  hold_chord();
  const Millis pressed_at = desktop.time().monotonic();
  ASSERT_TRUE(advance_until([&] { return microphone->stream_playing(); })) << "the chord started no recording";
  for (const auto& [tokens, typed] : three_live_phrases()) {
    const std::size_t pastes = pastes_sent();
    ASSERT_NO_FATAL_FAILURE(speak(live_phrase_at_48k(tokens)));
    ASSERT_TRUE(advance_until([&] { return editor.text() == typed; }, Millis(10000))) << "typed: " << editor.text();
    ASSERT_TRUE(advance_until([&] { return pastes_sent() > pastes; })) << "the paste's last keys were not sent";
    // The user goes on holding the chord, as people pause between phrases.
    EXPECT_FALSE(advance_until([&] { return !microphone->stream_playing(); }, Millis(5000)))
        << "recording ended " << (desktop.time().monotonic() - pressed_at).count() << " ms after the press, after \""
        << typed << "\"";
    ASSERT_TRUE(voice.dictation().state().hotkey_held.load());
  }
  EXPECT_GE(desktop.time().monotonic() - pressed_at, Millis(15000));
  let_go_of_chord();
  ASSERT_TRUE(advance_until([&] { return !microphone->stream_open(); })) << "letting go did not end the recording";
  EXPECT_EQ(editor.text(), "hello, world world hello. hello world.");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LiveDictationAtRepeatSettings,
    ::testing::Values(LiveRepeatSetting{"Repeat500x33", platform::KeyRepeat{Millis(500), Millis(33)}},
                      LiveRepeatSetting{"Repeat1000x400", platform::KeyRepeat{Millis(1000), Millis(400)}},
                      LiveRepeatSetting{"FilterKeys2000x1000", platform::KeyRepeat{Millis(2000), Millis(1000)}},
                      LiveRepeatSetting{"NoRepeat", std::nullopt}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// After a phrase was pasted (its injected key-ups leave the system saying
// the chord is up), the user lets go of Ctrl where no hook sees it (a
// consent prompt, the lock screen), alone or 0 to 60 ms after letting go of
// Shift as usual. The microphone goes off within 3 s, and a later Shift
// press alone starts nothing.
TEST_F(VoiceDictationWiring, AChordLetGoOfUnseenAfterAPhraseEndsTheRecordingAndStartsNoOther) {
  ASSERT_NO_FATAL_FAILURE(turn_on_live_mode());
  start();
  ASSERT_NO_FATAL_FAILURE(start_failsafe());
  std::vector<std::optional<int>> shift_seen_before;
  shift_seen_before.emplace_back(std::nullopt);
  for (int gap = 0; gap <= 60; gap += 5) shift_seen_before.emplace_back(gap);
  for (const std::optional<int> gap : shift_seen_before) {
    SCOPED_TRACE(gap ? "Shift let go of as usual, Ctrl unseen " + std::to_string(*gap) + " ms later"
                     : std::string("the whole chord let go of unseen"));
    sim::SimWindow& editor = desktop.open_window();
    hold_chord();
    ASSERT_TRUE(wait_until([&] { return microphone->stream_playing(); })) << "the chord started no recording";
    ASSERT_NO_FATAL_FAILURE(speak(live_phrase_at_48k({1, 3, 2})));
    ASSERT_TRUE(wait_until([&] { return editor.text() == "hello, world"; })) << "typed: " << editor.text();
    desktop.advance(Millis(100));
    if (gap) {
      desktop.release(platform::vk::lshift);
      desktop.advance(Millis(*gap));
    } else {
      desktop.release_unseen(platform::vk::lshift);
      desktop.advance(Millis(100));
    }
    desktop.release_unseen(platform::vk::lcontrol);
    const auto released_at = std::chrono::steady_clock::now();
    // The failsafe's passes, on the session's time, find the input no hook
    // saw, once no hook could still be given it late.
    desktop.advance(input::UnseenInputWatch::kWayToTheHooks + Millis(200));
    ASSERT_TRUE(wait_until([&] { return !microphone->stream_open(); })) << "the microphone stayed on";
    EXPECT_LT(std::chrono::steady_clock::now() - released_at, 3s);
    EXPECT_FALSE(voice.dictation().state().hotkey_held.load());

    // A capital letter: Shift alone is no chord.
    desktop.press(platform::vk::lshift);
    std::this_thread::sleep_for(300ms);
    desktop.settle();
    EXPECT_FALSE(microphone->stream_open()) << "Shift alone started a recording";
    EXPECT_FALSE(voice.dictation().state().hotkey_held.load());
    desktop.release(platform::vk::lshift);
    desktop.advance(Millis(1000));
    desktop.close_window(editor);
  }
}

// Live dictation on a session with Windows' own timing (15.6 ms ticks, hooks
// run late, held keys repeating): a phrase is pasted while the user holds the
// chord, and the user lets go of one of its keys where no hook sees it, 0 to
// 100 ms after the paste's last key. The microphone goes off, and no key is
// left down.
TEST_F(VoiceDictationWiring, AChordKeyLetGoOfUnseenRightAfterALivePhraseEndsTheRecording) {
  static std::uint32_t run = 0;
  ASSERT_NO_FATAL_FAILURE(start_live_on_windows_timing(5501U + 7919U * run++));
  for (const platform::VirtualKey key : {platform::vk::lcontrol, platform::vk::lshift}) {
    for (int after = 0; after <= 100; after += 5) {
      SCOPED_TRACE(std::string(key == platform::vk::lcontrol ? "Ctrl" : "Shift") + " let go of unseen " +
                   std::to_string(after) + " ms after the phrase was pasted");
      sim::SimWindow& editor = desktop.open_window();
      hold_chord();
      // The session's time stands still from the moment the hook has the
      // chord, so Shift, pressed last, starts to repeat only after the sweep's
      // moments: none of its repeats shares a tick with a key-up.
      ASSERT_TRUE(advance_until([&] { return voice.dictation().state().hotkey_held.load(); }))
          << "the hook did not take the chord";
      ASSERT_TRUE(wait_until([&] { return microphone->stream_playing(); })) << "the chord started no recording";
      const std::size_t pastes = pastes_sent();
      ASSERT_NO_FATAL_FAILURE(speak(live_phrase_at_48k({1, 3, 2})));
      ASSERT_TRUE(wait_until([&] { return editor.text() == "hello, world"; })) << "typed: " << editor.text();
      ASSERT_TRUE(wait_until([&] { return pastes_sent() > pastes; })) << "the paste's last keys were not sent";
      desktop.advance(Millis(after));
      desktop.release_unseen(key);
      // A key-up in the very tick of the paste's last key leaves no trace in
      // the session's last-input time, and nothing else the system tells
      // shows the user let go there: the chord stays the user's until a
      // key-up is seen, as the README says. The user lets go of the other key.
      if (desktop.unseen_input_indistinct()) {
        let_go_of_chord();
        desktop.advance(Millis(1000));
        ASSERT_TRUE(wait_until([&] { return !microphone->stream_open(); }));
        desktop.close_window(editor);
        continue;
      }
      const Millis released_at = desktop.time().monotonic();
      ASSERT_TRUE(advance_until([&] { return !voice.dictation().state().hotkey_held.load(); }))
          << "the microphone stayed on";
      EXPECT_LT(desktop.time().monotonic() - released_at, Millis(3000));
      ASSERT_TRUE(wait_until([&] { return !microphone->stream_open(); })) << "the microphone stayed on";
      // The user lets go of the other key as usual.
      desktop.release(key == platform::vk::lcontrol ? platform::vk::lshift : platform::vk::lcontrol);
      desktop.advance(Millis(1000));
      for (const platform::VirtualKey modifier : input::kModifierReleaseOrder) {
        EXPECT_EQ(desktop.get_async_key_state(modifier) & 0x8000U, 0U) << "modifier " << modifier << " left down";
      }
      desktop.close_window(editor);
    }
  }
}

TEST_F(VoiceDictationWiring, SwitchingDictationOffMidRecordingThrowsTheRecordingAway) {
  start();
  sim::SimWindow& editor = desktop.open_window();
  hold_chord();
  ASSERT_TRUE(wait_until([&] { return microphone->stream_playing(); })) << "the chord started no recording";
  ASSERT_NO_FATAL_FAILURE(speak(hello_world_at_48k_mono()));

  auto record = Json::parse(call("get_app_config").json);
  record["general"]["voice_enabled"] = false;
  ASSERT_EQ(call("set_app_config", Json{{"newConfig", record}}.dump()).error, "");
  ASSERT_TRUE(wait_until([&] { return !microphone->stream_open(); })) << "switching off left the microphone on";
  let_go_of_chord();
  // Time for a transcription that should not run to have typed.
  std::this_thread::sleep_for(1s);
  desktop.settle();
  EXPECT_EQ(editor.text(), "") << "the recording was typed after dictation was switched off";
  const auto status = Json::parse(call("get_voice_status").json);
  EXPECT_EQ(status["recording"], false) << status.dump();
  EXPECT_EQ(status["voice_enabled"], false) << status.dump();
}

TEST_F(VoiceDictationWiring, AModelThatFailsToLoadIsReportedAndRefusesThePressUntilItLoads) {
  const auto model = folder.path() / "models" / "velutrin-model-v3";
  std::ofstream(model / "encoder-model.int8.onnx", std::ios::trunc) << "not a model";
  start();
  const auto status = [&] { return Json::parse(call("get_voice_status").json); };
  ASSERT_TRUE(wait_until([&] { return status()["error"].is_string(); })) << status().dump();
  EXPECT_TRUE(status()["error"].get<std::string>().starts_with("Failed to load voice model: ")) << status().dump();
  EXPECT_EQ(status()["model_loaded"], false);
  EXPECT_EQ(status()["model_loading"], false);

  // The press is refused with the way to fix it, and nothing records.
  sim::SimWindow& editor = desktop.open_window();
  hold_chord();
  ASSERT_TRUE(wait_until([&] {
    const std::lock_guard lock(indicator_mutex);
    return !error_boxes.empty();
  })) << "the press was not refused";
  EXPECT_FALSE(microphone->stream_open());
  {
    const std::lock_guard lock(indicator_mutex);
    EXPECT_NE(error_boxes.front().find("The model failed to load."), std::string::npos) << error_boxes.front();
  }
  EXPECT_GE(prompts_opened.load(), 1);
  bool blocked = false;
  for (const auto& emitted : host.emitted()) {
    if (emitted.event == "voice-hotkey-blocked") blocked = Json::parse(emitted.payload)["reason"] == "model_load_failed";
  }
  EXPECT_TRUE(blocked) << "the pages were not told why";
  let_go_of_chord();

  // Mended, and loaded again when dictation's settings are applied: the
  // error goes and the chord records.
  std::filesystem::copy_file(std::filesystem::path(VELUTRIN_SPEECH_TEST_MODELS) / "base" / "encoder-model.int8.onnx",
                             model / "encoder-model.int8.onnx", std::filesystem::copy_options::overwrite_existing);
  auto record = Json::parse(call("get_app_config").json);
  record["general"]["voice_dictation_sounds_enabled"] = false;
  ASSERT_EQ(call("set_app_config", Json{{"newConfig", record}}.dump()).error, "");
  ASSERT_TRUE(wait_until([&] { return status()["model_loaded"] == true; })) << status().dump();
  EXPECT_TRUE(status()["error"].is_null()) << status().dump();
  hold_chord();
  ASSERT_TRUE(wait_until([&] { return microphone->stream_playing(); })) << "the mended model does not record";
  ASSERT_NO_FATAL_FAILURE(speak(hello_world_at_48k_mono()));
  let_go_of_chord();
  ASSERT_TRUE(wait_until([&] { return editor.text() == "hello, world."; })) << "typed: " << editor.text();
}

TEST_F(VoiceDictationWiring, AVoicePromptThatCannotOpenIsLoggedAndTheMissingModelToldInABox) {
  std::filesystem::remove_all(folder.path() / "models" / "velutrin-model-v3");
  prompt_fails = true;
  const ScopedLogCapture log;
  start();
  desktop.open_window();
  hold_chord();
  ASSERT_TRUE(wait_until([&] {
    const std::lock_guard lock(indicator_mutex);
    return !error_boxes.empty();
  })) << "the missing model was not told";
  EXPECT_TRUE(log.contains("[velutrin] failed to open voice model prompt: the window could not be created"))
      << ::testing::PrintToString(log.lines());
  {
    const std::lock_guard lock(indicator_mutex);
    EXPECT_NE(error_boxes.front().find("Download the model in Voice settings first."), std::string::npos)
        << error_boxes.front();
  }
  EXPECT_FALSE(microphone->stream_open());
  let_go_of_chord();
}

TEST_F(VoiceDictationWiring, ASavedChordChangeReachesTheRunningDictationAndThePagesCanCancel) {
  start();
  desktop.open_window();
  // The chord becomes Ctrl+Alt: Ctrl+Shift no longer records.
  auto record = Json::parse(call("get_app_config").json);
  record["general"]["voice_hotkey_shift_enabled"] = false;
  record["general"]["voice_hotkey_alt_enabled"] = true;
  const auto saved = call("set_app_config", Json{{"newConfig", record}}.dump());
  ASSERT_EQ(saved.error, "");
  ASSERT_FALSE(store.load().general.voice_hotkey_shift_enabled);

  desktop.press(platform::vk::lcontrol);
  desktop.press(platform::vk::lshift);
  desktop.settle();
  std::this_thread::sleep_for(200ms);
  desktop.settle();
  EXPECT_FALSE(microphone->stream_playing()) << "the old chord still records";
  desktop.release(platform::vk::lshift);

  desktop.press(platform::vk::lmenu);
  ASSERT_TRUE(wait_until([&] { return microphone->stream_playing(); })) << "the new chord started no recording";

  EXPECT_EQ(call("cancel_voice_recording").json, "null");
  ASSERT_TRUE(wait_until([&] { return !microphone->stream_playing(); })) << "the cancel left the microphone on";
  EXPECT_EQ(Json::parse(call("get_voice_status").json)["recording"], false);
  desktop.release(platform::vk::lmenu);
  desktop.release(platform::vk::lcontrol);
}

}  // namespace
}  // namespace velutrin::app
