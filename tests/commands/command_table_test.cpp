// The whole command surface as the pages know it, written down independently
// of the code: every name with its route, its argument keys and types in
// decoding order, and the kind of its answer. Commands whose owners are not
// built yet are listed by owner; each owner's issue takes its names off the
// list when it registers them.
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/service_endpoints.h"
#include "autoswitch/autoswitch_commands.h"
#include "commands/page_events.h"
#include "common/sleeper.h"
#include "config/defaults.h"
#include "config/record_changes.h"
#include "config_test_ports.h"
#include "main/desktop_services.h"
#include "main/unavailable_clipboard.h"
#include "platform/http.h"
#include "platform/input_session.h"
#include "platform/served_system_settings.h"
#include "hook_monitor/hook_commands.h"
#include "hotkeys/hotkey_commands.h"
#include "platform/threads.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/support/screenshot_fakes/screenshot_fakes.h"
#include "voice_dictation/voice_commands.h"
#include "main/self_update.h"
#include "main/touchpad_service.h"
#include "platform/device_tree.h"
#include "platform/elevation.h"
#include "voice_dictation/voice_hotkey.h"
#include "model_download/model_download_commands.h"

namespace velutrin::commands {
namespace {

using A = ArgType;
using R = Route;

enum class K { none, boolean, number, text, text_or_null, record, record_or_null, list, bytes };

struct SpecCommand {
  std::string name;
  Route route;
  std::vector<std::pair<std::string, ArgType>> params;
  K result;
};

const std::vector<SpecCommand>& spec_table() {
  static const std::vector<SpecCommand> table{
      {"get_app_config", R::sync, {}, K::record},
      {"set_app_config", R::sync, {{"newConfig", A::settings_record}, {"baseConfig", A::optional_settings_record}}, K::none},
      {"config_exists", R::sync, {}, K::boolean},
      {"get_system_ui_language", R::sync, {}, K::text},
      {"complete_onboarding", R::async, {{"language", A::text}, {"theme", A::text}, {"voiceEnabled", A::boolean}}, K::none},
      {"get_build_number", R::inline_call, {}, K::number},
      {"get_hook_status", R::sync, {}, K::record},
      {"reinstall_hooks", R::sync, {}, K::none},
      {"begin_hotkey_capture", R::sync, {}, K::none},
      {"begin_screenshot_hotkey_capture", R::sync, {}, K::none},
      {"begin_modifier_hotkey_capture", R::sync, {}, K::none},
      {"cancel_hotkey_capture", R::sync, {}, K::none},
      {"cancel_screenshot_hotkey_capture", R::sync, {}, K::none},
      {"get_hotkey_capture_preview", R::sync, {}, K::record_or_null},
      {"take_hotkey_capture_result", R::sync, {}, K::record_or_null},
      {"format_screenshot_hotkey", R::sync, {{"enabled", A::boolean}, {"ctrl", A::boolean}, {"alt", A::boolean}, {"shift", A::boolean}, {"vk", A::u32}, {"scanCode", A::u32}}, K::text},
      {"trigger_paste_text", R::sync, {{"newText", A::text}}, K::none},
      {"copy_text_to_clipboard", R::sync, {{"text", A::text}}, K::none},
      {"trigger_copy_and_get_text", R::sync, {}, K::text},
      {"check_keyboard_assistance", R::inline_call, {}, K::record},
      {"preview_autoswitch_word", R::inline_call, {{"word", A::text}}, K::record},
      {"get_autoswitch_diagnostics", R::inline_call, {}, K::record},
      {"get_autoswitch_diagnostic_bundle", R::sync, {}, K::text},
      {"get_autoswitch_live_trace_since", R::sync, {{"afterSeq", A::u64}}, K::record},
      {"set_autoswitch_live_trace", R::sync, {{"enabled", A::boolean}, {"clear", A::boolean}}, K::none},
      {"get_autoswitch_error_log_tail", R::sync, {{"maxLines", A::optional_u64}}, K::text},
      {"append_autoswitch_diagnostic_note", R::sync, {{"note", A::text}}, K::none},
      {"set_autoswitch_debug_logging", R::sync, {{"enabled", A::boolean}}, K::text_or_null},
      {"toggle_autoswitch_layout", R::sync, {}, K::none},
      {"reset_autoswitch_session_state", R::sync, {}, K::none},
      {"clear_autoswitch_typing_buffer", R::sync, {}, K::none},
      {"get_user_dictionaries", R::sync, {}, K::record},
      {"add_user_dictionary_word", R::inline_call, {{"lang", A::text}, {"word", A::text}}, K::record},
      {"remove_user_dictionary_word", R::inline_call, {{"lang", A::text}, {"word", A::text}}, K::record},
      {"reload_autoswitch_dictionaries", R::inline_call, {}, K::none},
      {"open_app_window", R::async, {{"label", A::text}}, K::none},
      {"hide_app_window", R::sync, {{"label", A::text}}, K::none},
      {"minimize_app_window", R::sync, {{"label", A::text}}, K::none},
      {"position_editor_window", R::sync, {}, K::none},
      {"startup_ui_ready", R::inline_call, {}, K::none},
      {"take_pending_settings_tab", R::sync, {}, K::text_or_null},
      {"open_settings_account", R::async, {}, K::none},
      {"call_api_command", R::async, {{"text", A::text}}, K::text},
      {"process_editor_text", R::async, {{"actionIndex", A::u32}, {"language", A::text}, {"text", A::text}}, K::text},
      {"process_editor_custom_text", R::async, {{"language", A::text}, {"text", A::text}, {"instruction", A::text}}, K::text},
      {"get_editor_history", R::sync, {}, K::list},
      // Why the editor history file cannot be read, shown by the editor where
      // the list would be.
      {"get_editor_history_problem", R::sync, {}, K::text_or_null},
      {"append_editor_history", R::sync, {{"actionIndex", A::u32}, {"languageIndex", A::u32}, {"text", A::text}}, K::none},
      {"get_correction_status", R::sync, {}, K::record},
      {"login_with_velutrin_site", R::async, {}, K::record},
      {"get_velutrin_account_profile", R::async, {}, K::record},
      {"open_external_url", R::sync, {{"url", A::text}}, K::none},
      {"take_pending_editor_text", R::sync, {}, K::text_or_null},
      {"take_pending_editor_failure", R::sync, {}, K::text_or_null},
      {"get_served_system_settings", R::inline_call, {}, K::record},
      {"get_clipboard_history", R::sync, {}, K::list},
      // Why the saved clipboard history could not be read, shown by the
      // history page while its list holds only this session's copies.
      {"get_clipboard_history_problem", R::sync, {}, K::text_or_null},
      {"delete_clipboard_entry", R::sync, {{"entryId", A::text}}, K::none},
      {"select_clipboard_entry", R::sync, {{"entryId", A::text}}, K::none},
      {"get_clipboard_image_data_url", R::sync, {{"entryId", A::text}}, K::text},
      {"start_region_capture", R::sync, {}, K::none},
      {"get_region_capture_state", R::sync, {}, K::record},
      {"get_virtual_desktop_bounds", R::sync, {}, K::record},
      {"get_region_capture_background", R::async, {{"captureId", A::u64}}, K::bytes},
      {"capture_region_and_open_editor", R::async, {{"captureId", A::u64}, {"x", A::i32}, {"y", A::i32}, {"width", A::u32}, {"height", A::u32}}, K::none},
      {"capture_region_and_copy_to_clipboard", R::async, {{"captureId", A::u64}, {"x", A::i32}, {"y", A::i32}, {"width", A::u32}, {"height", A::u32}}, K::none},
      {"capture_region_and_save_to_disk", R::async, {{"captureId", A::u64}, {"x", A::i32}, {"y", A::i32}, {"width", A::u32}, {"height", A::u32}, {"path", A::optional_text}}, K::text},
      {"cancel_region_capture", R::async, {{"captureId", A::u64}}, K::none},
      {"copy_screenshot_to_clipboard", R::async, {{"imagePngBase64", A::text}}, K::none},
      {"save_screenshot", R::async, {{"imagePngBase64", A::text}, {"path", A::optional_text}}, K::text},
      {"take_pending_screenshot_png", R::sync, {{"expectedCaptureId", A::u64}}, K::bytes},
      {"take_pending_screenshot_png_base64", R::sync, {{"expectedCaptureId", A::u64}}, K::text},
      {"pending_screenshot_meta", R::sync, {}, K::record_or_null},
      {"pending_screenshot_metas", R::sync, {}, K::list},
      {"pending_screenshot_meta_by_id", R::sync, {{"expectedCaptureId", A::u64}}, K::record_or_null},
      {"clear_pending_screenshot_capture", R::sync, {{"captureId", A::u64}}, K::none},
      {"clear_pending_screenshot_image", R::sync, {}, K::none},
      {"get_screenshot_settings", R::sync, {}, K::record},
      {"get_default_screenshot_filename", R::sync, {}, K::text},
      // Whether Save could write into a typed screenshot folder, asked by the
      // settings page so that its field follows the system's own rule.
      {"check_screenshot_folder", R::sync, {{"folder", A::text}}, K::record},
      {"get_windows_ocr_support", R::sync, {}, K::record},
      {"ocr_screenshot_png_base64", R::sync, {{"imagePngBase64", A::text}}, K::record},
      {"get_voice_status", R::async, {}, K::record},
      {"download_parakeet_model", R::async, {{"onProgress", A::channel}}, K::none},
      {"probe_parakeet_model_download_progress", R::async, {}, K::record},
      {"cancel_voice_recording", R::sync, {}, K::none},
      {"get_update_status", R::sync, {}, K::record},
      {"check_for_updates", R::async, {}, K::record},
      {"install_latest_update", R::async, {}, K::boolean},
      {"defer_update_one_day", R::async, {}, K::record},
      {"toggle_touchpad", R::sync, {{"blocked", A::boolean}}, K::none},  };
  return table;
}

// Owners whose commands are registered by their own issues. This list only
// shrinks: when it is empty, the pages' whole surface is served.
const std::map<std::string, std::vector<std::string>>& not_built_yet() {
  static const std::map<std::string, std::vector<std::string>> owners{
  };
  return owners;
}

// Commands the table runs on the UI thread that the program answers from a
// worker instead: they wait for the clipboard's operation lock (held for the
// length of an AI request), for another program that owns the clipboard, or
// for the browser to start, and every window would freeze meanwhile. A page
// awaits the same answer either way.
const std::set<std::string>& moved_off_the_ui_thread() {
  static const std::set<std::string> names{"trigger_paste_text",     "copy_text_to_clipboard",
                                           "trigger_copy_and_get_text", "open_external_url",
                                           "delete_clipboard_entry", "select_clipboard_entry",
                                           "get_clipboard_image_data_url", "ocr_screenshot_png_base64",
                                           "get_windows_ocr_support"};
  return names;
}

class NoSleeper final : public Sleeper {
 public:
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

class NoUsage final : public api::UsageRecorder {
 public:
  void track_event(std::string_view) override {}
  void set_account(std::uint64_t, std::string_view) override {}
};

// Dictation as the table reaches it: never started, so no microphone,
// window or engine is asked for anything.
class NoMicrophone final : public platform::AudioCapture {
 public:
  bool has_default_input_device() override { return false; }
  Result<platform::AudioInputConfig> default_input_config() override { return fail("no microphone in this test"); }
  Result<std::unique_ptr<platform::AudioInputStream>> build_input_stream(const platform::AudioInputConfig&,
                                                                         platform::AudioDataCallback,
                                                                         platform::AudioErrorCallback) override {
    return fail("no microphone in this test");
  }
};
class QuietDesktop final : public voice_dictation::DictationDesktop {
 public:
  void emit(std::string_view, std::string_view) override {}
  void show_capture_indicator() override {}
  void hide_capture_indicator() override {}
  bool open_voice_prompt_window() override { return false; }
  void show_error_box(std::string_view, std::string_view) override {}
  void paste_text(std::string_view) override {}
  platform::Hwnd paste_target() override { return 0; }
  bool paste_text_into(platform::Hwnd, std::string_view) override { return true; }
  void track_event(std::string_view) override {}
  std::string ui_language() override { return "en"; }
};
class NoTranscriber final : public voice_dictation::Transcriber {
 public:
  Result<std::optional<std::string>> transcribe(std::span<const float>, std::uint32_t, std::uint16_t) override {
    return std::optional<std::string>{};
  }
  bool model_loaded() const override { return false; }
  bool model_loading() const override { return false; }
};

class CommandTableTest : public ::testing::Test {
 protected:
  CommandTableTest() {
    host.set_invoke_handler(dispatcher.handler());
    SettingsCommandPorts settings{store, [this](config::AppConfig& record) -> Status {
                                    applied.push_back(record);
                                    return config::testing::write_record(store, record);
                                  }};
    settings.onboarding_record = [](config::AppConfig stored, std::string_view language, std::string_view theme,
                                    bool) {
      stored.general.ui_language = std::string(language);
      stored.general.theme = std::string(theme);
      return stored;
    };
    settings.choose_startup_windows = [this](const config::AppConfig&) { ++window_choices; };
    settings.apply_changes = [this](const config::AppConfig& base, config::AppConfig& edited) -> Status {
      edited = config::with_changes_of(store.load(), base, edited);
      applied.push_back(edited);
      return config::testing::write_record(store, edited);
    };
    KeyboardAssistancePorts assistance;
    assistance.keyboard_installed = [this] { return hook_installed; };
    assistance.keyboard_healthy = [] { return true; };
    assistance.replacement_active = [] { return true; };
    assistance.load_settings = [this] { return store.load(); };
    EXPECT_TRUE(register_commands(dispatcher, {windows, settings, assistance, desktop->clipboard_commands(),
                                               desktop->ai_commands(), [this] { indicators.hide_startup_indicator(); },
                                               [](Dispatcher& commands) {
                                                 return autoswitch::add_autoswitch_commands(commands, nullptr);
                                               },
                                               [this](Dispatcher& to) {
                                                 return voice_dictation::register_voice_commands(to, dictation);
                                               },
                                               platform::served_system_settings()}));
    // Screenshots and text recognition register their own commands.
    EXPECT_TRUE(screenshot_parts.register_on(dispatcher));
    EXPECT_TRUE(hotkeys::register_hotkey_commands(dispatcher, recorder));
    EXPECT_TRUE(hook_monitor::register_hook_commands(
        dispatcher, {[this] {
                       hook_monitor::HookStatus status;
                       status.keyboard_installed = hook_installed;
                       status.message = "fine";
                       return status;
                     },
                     [this]() -> Status {
                       if (hook_threads_running == 0) return fail("Hook threads are not running");
                       ++reinstall_requests;
                       return ok();
                     }}));
  }

  struct Answered {
    bool taken{false};
    std::string json;
    std::string error;
  };
  // Waits briefly, in real time, for the answer of an asynchronous command.
  std::unique_ptr<Answered> call(std::string_view command, std::string_view args = "{}") {
    const auto answer = host.invoke("settings", command, args);
    const auto done = [&] { return answer->json || answer->bytes || answer->error; };
    for (int i = 0; i < 2000 && answer->taken && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::make_unique<Answered>(Answered{answer->taken, answer->json.value_or(""), answer->error.value_or("")});
  }

  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  TaskRuntime runtime{*spawner, 2};
  Dispatcher dispatcher{runtime};
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  NoSleeper sleeper;
  shell::WindowShell windows{host, native, sleeper, *spawner, shell::ShellPorts{}};
  config::testing::TempFolder folder;
  config::testing::FixedSystemLanguage german{0x0407};
  config::testing::MarkerProtector protector;
  config::SettingsStore store{folder.path(), german, protector, sleeper};
  // The clipboard and AI services as the program builds them, over a
  // session whose clipboard is missing and a web service never reached.
  SystemSleeper real_sleeper;
  SystemClock clock;
  std::unique_ptr<platform::InputSession> session = platform::make_input_session();
  platform::InputPorts input = session->ports();
  input::KeyInjector keys{input.injection, input.key_state, clock, real_sleeper};
  app::UnavailableClipboard clipboard{"none in this test"};
  shell::IndicatorWindows indicators{host, native, {}};
  std::unique_ptr<platform::HttpClient> http = platform::make_http_client(api::api_client_options()).value();
  app::PublishedHotkeys hotkeys;
  NoUsage usage;
  std::unique_ptr<app::DesktopServices> desktop = std::make_unique<app::DesktopServices>(app::DesktopServicesPorts{
      folder.path(), clock, real_sleeper, *spawner, clipboard, input.windows, keys, windows, indicators, store, hotkeys, *http,
      api::production_endpoints(), usage, {}, {}, {}, {}, {}});
  NoMicrophone microphone;
  voice_dictation::SessionChordKeyState chord_keys{input.key_state, input.layouts, input.last_input};
  QuietDesktop voice_desktop;
  NoTranscriber transcriber;
  voice_dictation::SilentRecordingSounds sounds;
  voice_dictation::NoModelDownload download;
  voice_dictation::VoiceDictation dictation{voice_dictation::VoiceDictationPorts{
      store, [this](const std::function<Status(config::AppConfig&)>& change) { return store.update(change); },
      microphone, chord_keys, voice_desktop, transcriber, sounds, download, clock, real_sleeper, *spawner,
      folder.path(), {}}};
  std::vector<config::AppConfig> applied;
  int window_choices{0};
  bool hook_installed{true};
  testing::FakeNativeWindows screenshot_native;
  screenshot::testing::PlainScreen screenshot_screen;
  screenshot::testing::ScreenshotParts screenshot_parts{host, screenshot_native, screenshot_screen, *spawner,
                                                        folder.path()};
  int hook_threads_running{2};
  // Nothing held: the recorder's poll finds no key.
  struct NoKeysDown final : platform::KeyState {
    std::uint16_t get_async_key_state(platform::VirtualKey) override { return 0; }
    std::uint16_t get_key_state(platform::VirtualKey) override { return 0; }
    std::expected<platform::KeyboardState, platform::OsError> get_keyboard_state() override { return {}; }
    std::optional<platform::KeyRepeat> key_repeat() override { return platform::KeyRepeat{std::chrono::milliseconds(500), std::chrono::milliseconds(33)}; }
  } no_keys;
  hotkeys::HotkeyRecorder recorder{{no_keys, clock, real_sleeper, *spawner, {}, {}}};
  int reinstall_requests{0};
  // The update and touchpad commands, registered from the program's
  // composition as the program does; nothing here reaches a mirror or a
  // device.
  app::SelfUpdate self_update{app::production_update_settings(folder.path()),
                              app::SelfUpdatePorts{folder.path(), *http, clock, real_sleeper, *spawner, {}, {}, {}, {},
                                                   {}, {}, {}, {}}};
  app::TouchpadService touchpad{app::TouchpadServicePorts{platform::make_device_tree(), platform::make_elevation(),
                                                          real_sleeper, clock, *spawner, folder.path(), folder.path(),
                                                          {}, {}, {}, {}, {}}};
  // The model download's commands; with no HTTP client nothing is fetched.
  model_download::ModelDownloader model_downloader{model_download::ModelDownloadPorts{
      .runtime_dir = folder.path(), .http = nullptr, .archive_url = {}, .clock = clock, .limits = {}}};
  const bool program_commands_registered =
      self_update.register_commands(dispatcher).has_value() && touchpad.register_commands(dispatcher).has_value() &&
      model_download::register_model_download_commands(dispatcher, model_downloader).has_value();
};

TEST_F(CommandTableTest, TheSurfaceHasNinetyOneCommandsWithTheirRoutes) {
  const auto& table = spec_table();
  ASSERT_EQ(table.size(), 91U);
  std::map<Route, int> routes;
  std::set<std::string> names;
  for (const auto& command : table) {
    ++routes[command.route];
    names.insert(command.name);
  }
  EXPECT_EQ(names.size(), 91U);
  EXPECT_EQ(routes[R::sync], 61);
  EXPECT_EQ(routes[R::inline_call], 9);
  EXPECT_EQ(routes[R::async], 21);
  for (const auto& [owner, missing] : not_built_yet()) {
    for (const auto& name : missing) EXPECT_TRUE(names.contains(name)) << owner << ": " << name;
  }
  for (const auto name : program_only_commands) EXPECT_TRUE(names.contains(std::string(name))) << name;
}

TEST_F(CommandTableTest, EveryRegisteredCommandMatchesTheTableAndEveryOtherHasAnOwnerStillToCome) {
  ASSERT_TRUE(program_commands_registered);
  std::set<std::string> waiting;
  for (const auto& [owner, missing] : not_built_yet()) waiting.insert(missing.begin(), missing.end());
  std::set<std::string> known;
  for (const auto& command : spec_table()) {
    SCOPED_TRACE(command.name);
    known.insert(command.name);
    const CommandEntry* entry = dispatcher.find(command.name);
    if (waiting.contains(command.name)) {
      EXPECT_EQ(entry, nullptr) << "registered now: take it off the list of owners not built yet";
      continue;
    }
    ASSERT_NE(entry, nullptr) << "neither registered nor waiting for its owner";
    if (moved_off_the_ui_thread().contains(command.name)) {
      EXPECT_EQ(command.route, R::sync);
      EXPECT_EQ(entry->route, R::async);
    } else {
      EXPECT_EQ(entry->route, command.route);
    }
    std::vector<std::pair<std::string, ArgType>> params;
    for (const auto& param : entry->params) params.emplace_back(std::string(param.key), param.type);
    EXPECT_EQ(params, command.params);
  }
  for (const auto& name : dispatcher.names()) EXPECT_TRUE(known.contains(name)) << "not a command: " << name;
}

TEST_F(CommandTableTest, ProgramOnlyCommandsAreRefusedToPages) {
  ASSERT_TRUE(dispatcher.has("config_exists"));
  for (const auto name : {"config_exists", "position_editor_window"}) {
    const auto answer = call(name);
    EXPECT_TRUE(answer->taken) << name;
    EXPECT_EQ(answer->error, "Command `" + std::string(name) + "` is not available to pages");
  }
  // Still unknown names are the framework's to answer.
  EXPECT_FALSE(call("get_app_config_v2")->taken);
}

TEST_F(CommandTableTest, SettingsRoundTripThroughTheCommands) {
  auto loaded = call("get_app_config");
  ASSERT_TRUE(loaded->error.empty()) << loaded->error;
  auto record = Json::parse(loaded->json);
  EXPECT_EQ(record["general"]["ui_language"], "de");
  record["general"]["theme"] = "dark";
  const auto saved = call("set_app_config", Json{{"newConfig", record}}.dump());
  ASSERT_TRUE(saved->error.empty()) << saved->error;
  EXPECT_EQ(saved->json, "null");
  EXPECT_EQ(store.load().general.theme, "dark");
  EXPECT_EQ(call("get_system_ui_language")->json, "\"de\"");

  const auto refused = call("set_app_config", R"({"newConfig":{"general":{"theme":7}}})");
  EXPECT_FALSE(refused->error.empty());
  EXPECT_EQ(store.load().general.theme, "dark");
}

// A record may also come as the array of its member values in order, the
// same at every level; values missing at the end keep their defaults.
TEST_F(CommandTableTest, SetAppConfigTakesThePositionalForm) {
  const auto saved = call("set_app_config", R"({"newConfig":[[3,1],[false,false,true]]})");
  ASSERT_TRUE(saved->error.empty()) << saved->error;
  const auto stored = store.load();
  EXPECT_EQ(stored.actions.language_index, 3U);
  EXPECT_EQ(stored.actions.editor_action_index, 1U);
  EXPECT_FALSE(stored.general.clipboard_utm_cleanup);
  EXPECT_FALSE(stored.general.clipboard_trim_query);
  EXPECT_TRUE(stored.general.block_touchpad);
  EXPECT_EQ(stored.general.theme, store.default_config().general.theme);
  EXPECT_EQ(stored.general.key_replacements, store.default_config().general.key_replacements);

  const auto too_long = call("set_app_config", R"({"newConfig":[[0,0],[],7]})");
  EXPECT_NE(too_long->error.find("invalid args `newConfig` for command `set_app_config`"), std::string::npos)
      << too_long->error;
  for (const auto* other : {R"({"newConfig":7})", R"({"newConfig":null})", R"({"newConfig":"{}"})"}) {
    EXPECT_FALSE(call("set_app_config", other)->error.empty()) << other;
  }
}

// With the record it started from, a page changes only what it edited.
TEST_F(CommandTableTest, SetAppConfigWithItsBaseChangesOnlyThePagesEdits) {
  const auto page_copy = Json::parse(call("get_app_config")->json);
  auto elsewhere = store.load();
  elsewhere.general.block_touchpad = true;  // saved meanwhile by the tray
  ASSERT_TRUE(config::testing::write_record(store, elsewhere));
  auto edited = page_copy;
  edited["general"]["theme"] = "light";
  const auto saved = call("set_app_config", Json{{"newConfig", edited}, {"baseConfig", page_copy}}.dump());
  ASSERT_TRUE(saved->error.empty()) << saved->error;
  EXPECT_TRUE(store.load().general.block_touchpad);
  EXPECT_EQ(store.load().general.theme, "light");
  const auto refused = call("set_app_config", Json{{"newConfig", edited}, {"baseConfig", 5}}.dump());
  EXPECT_NE(refused->error.find("`baseConfig`"), std::string::npos) << refused->error;
}

TEST_F(CommandTableTest, OnboardingAppliesThenChoosesTheWindows) {
  const auto done = call("complete_onboarding", R"({"language":"en","theme":"light","voiceEnabled":false})");
  ASSERT_TRUE(done->error.empty()) << done->error;
  EXPECT_EQ(done->json, "null");
  ASSERT_EQ(applied.size(), 1U);
  EXPECT_EQ(applied[0].general.theme, "light");
  EXPECT_EQ(window_choices, 1);
}

// The tray's touchpad lock saved while onboarding runs (after it read the
// record, before it saved) stays: onboarding writes only its own choices.
TEST_F(CommandTableTest, OnboardingKeepsATrayChangeSavedMeanwhile) {
  auto port = [this](config::AppConfig stored, std::string_view language, std::string_view theme, bool) {
    auto tray_change = store.load();
    tray_change.general.block_touchpad = true;
    EXPECT_TRUE(config::testing::write_record(store, tray_change));
    stored.general.ui_language = std::string(language);
    stored.general.theme = std::string(theme);
    return stored;
  };
  SettingsCommandPorts settings{.store = store,
                                .apply = [this](config::AppConfig& record) { return config::testing::write_record(store, record); },
                                .onboarding_record = port,
                                .choose_startup_windows = {},
                                .apply_changes = {}};
  settings.apply_changes = [this](const config::AppConfig& base, config::AppConfig& edited) -> Status {
    edited = config::with_changes_of(store.load(), base, edited);
    return config::testing::write_record(store, edited);
  };
  Dispatcher onboarding_dispatcher(runtime);
  ASSERT_TRUE(add_settings_commands(onboarding_dispatcher, settings));
  host.set_invoke_handler(onboarding_dispatcher.handler());
  const auto done = call("complete_onboarding", R"({"language":"en","theme":"light","voiceEnabled":false})");
  ASSERT_TRUE(done->error.empty()) << done->error;
  EXPECT_TRUE(store.load().general.block_touchpad) << "onboarding undid the tray's touchpad lock";
  EXPECT_EQ(store.load().general.theme, "light");
  host.set_invoke_handler(dispatcher.handler());
}

// The settings page offers the touchpad block and the accessibility policy
// only where this build changes them: the Windows build does, the Linux
// build reaches them only in its simulated Windows session.
TEST_F(CommandTableTest, TheServedSystemSettingsAreThoseOfThisBuild) {
#ifdef _WIN32
  const std::string expected = R"({"touchpad_block":true,"accessibility_shortcut_policy":true})";
#else
  const std::string expected = R"({"touchpad_block":false,"accessibility_shortcut_policy":false})";
#endif
  EXPECT_EQ(call("get_served_system_settings")->json, expected);
}

TEST_F(CommandTableTest, KeyboardAssistanceReadsTheHookTheFlagsAndTheFile) {
  const auto answer = call("check_keyboard_assistance");
  EXPECT_EQ(answer->json,
            R"({"keyboard_ready":true,"capture_active":false,"voice_active":false,"replacement_active":true,)"
            R"("ai_enabled":true,"watchdog_enabled":true,"keyboard_hook_available":true})");
  hook_installed = false;
  auto settings = store.load();
  settings.general.ai_hotkeys_enabled = false;
  ASSERT_TRUE(config::testing::write_record(store, settings));
  const auto status = Json::parse(call("check_keyboard_assistance")->json);
  EXPECT_FALSE(status["keyboard_ready"]);
  EXPECT_FALSE(status["ai_enabled"]);
}

TEST(PageEvents, NamesAreDistinctLowerCaseWords) {
  std::set<std::string_view> seen;
  for (const auto name : events::all) {
    EXPECT_TRUE(seen.insert(name).second) << name;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string_view::npos) << name;
  }
  EXPECT_EQ(seen.size(), 31U);
}

TEST_F(CommandTableTest, HookStatusAndReinstallReachTheMonitor) {
  const auto status = call("get_hook_status");
  ASSERT_TRUE(status->taken);
  const Json json = Json::parse(status->json);
  EXPECT_EQ(json["keyboard_installed"], true);
  EXPECT_EQ(json["message"], "fine");
  EXPECT_TRUE(json["last_slow_callback"].is_null());

  EXPECT_EQ(call("reinstall_hooks")->json, "null");
  EXPECT_EQ(reinstall_requests, 1);
  hook_threads_running = 0;
  EXPECT_EQ(call("reinstall_hooks")->error, "Hook threads are not running");
}

TEST_F(CommandTableTest, ScreenshotHotkeyIsNamedOrADashWhenOff) {
  const auto call_program = [this](std::string_view args) {
    const CommandEntry* entry = dispatcher.find("format_screenshot_hotkey");
    EXPECT_NE(entry, nullptr);
    auto decoded = decode_args("format_screenshot_hotkey", entry->params, Json::parse(args), {});
    EXPECT_TRUE(decoded.has_value());
    auto answer = entry->operation(*decoded, {});
    return answer ? std::get<std::string>(*answer) : answer.error();
  };
  EXPECT_EQ(call_program(R"({"enabled":true,"ctrl":true,"alt":false,"shift":true,"vk":44,"scanCode":0})"),
            "\"Ctrl+Shift+Print Screen\"");
  EXPECT_EQ(call_program(R"({"enabled":false,"ctrl":true,"alt":true,"shift":true,"vk":65,"scanCode":30})"),
            "\"—\"");
  EXPECT_EQ(call("format_screenshot_hotkey", R"({"enabled":true,"ctrl":false,"alt":false,"shift":false,"vk":44,"scanCode":0})")->error,
            "Command `format_screenshot_hotkey` is not available to pages");
}

TEST_F(CommandTableTest, AShortcutRecordedThroughTheCommandsIsTakenOnce) {
  EXPECT_EQ(call("begin_hotkey_capture")->json, "null");
  EXPECT_TRUE(recorder.active());
  recorder.feed(platform::vk::lcontrol, 0x1D, true, false, false, true);
  EXPECT_EQ(Json::parse(call("get_hotkey_capture_preview")->json)["label"], "Ctrl");
  recorder.feed('K', 0x25, true, false, false, true);
  EXPECT_FALSE(recorder.active());
  const Json taken = Json::parse(call("take_hotkey_capture_result")->json);
  EXPECT_EQ(taken, Json::parse(R"({"vk":75,"scan_code":37,"ctrl":true,"alt":false,"shift":false,"label":"Ctrl+K"})"));
  EXPECT_EQ(call("take_hotkey_capture_result")->json, "null");

  EXPECT_EQ(call("begin_modifier_hotkey_capture")->json, "null");
  EXPECT_EQ(call("cancel_hotkey_capture")->json, "null");
  EXPECT_FALSE(recorder.active());
  EXPECT_EQ(call("take_hotkey_capture_result")->json, "null");
}

}  // namespace
}  // namespace velutrin::commands
