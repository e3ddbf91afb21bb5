#include "tests/e2e/desktop_back_end.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/service_client.h"
#include "api/service_endpoints.h"
#include "autoswitch/autoswitch_commands.h"
#include "common/build_settings.h"
#include "common/strict_json.h"
#include "fake_peer/fake_peer.h"
#include "hook_monitor/hook_commands.h"
#include "hotkeys/hotkey_commands.h"
#include "main/desktop_services.h"
#include "main/owned_threads.h"
#include "main/typing_assistance.h"
#include "main/voice_service.h"
#include "model_download/model_download_commands.h"
#include "platform/http.h"
#include "platform/loopback_listener.h"
#include "platform/input_session.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_microphone.h"
#include "platform/threads.h"
#include "screenshot/screenshot_feature.h"
#include "shell/indicator_windows.h"
#include "shell/window_labels.h"
#include "tests/support/screenshot_fakes/screenshot_fakes.h"
#include "tests/api/fake_browser.h"
#include "tests/support/sim_program/sim_program_ports.h"
#include "voice_dictation/voice_commands.h"

namespace velutrin::testing {
namespace {

using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;
using commands::Json;
using commands::Route;

// An empty login: the page shows the e-mail address in its place.
constexpr std::string_view kProfile =
    R"({"user_id":42,"email":"reader@example.com","login":"","plan_name":"Pro","monthly_token_limit":100000,)"
    R"("monthly_tokens_used":12345,"monthly_tokens_remaining":87655,"monthly_period_start":"2026-12-01",)"
    R"("total_tokens":20000,"total_requests":31,"successful_requests":30})";

// The maker's web service as sign-in and the profile use it: the code the
// stand-in browser returns buys the token, and only that token reads the
// profile. Every action asked is kept, with whether its body carried the
// token, for the tests to read.
class FakeAccountService {
 public:
  explicit FakeAccountService(FakePeer& peer) {
    peer.on("POST", "/api/1.0/", [this](const FakeRequest& request) {
      const auto body = parse_strict_json(request.body);
      const std::string action =
          body && body->is_object() && body->contains("action") && (*body)["action"].is_string()
              ? (*body)["action"].get<std::string>()
              : "";
      const std::string token =
          body && body->is_object() && body->contains("token") && (*body)["token"].is_string()
              ? (*body)["token"].get<std::string>()
              : "";
      {
        const std::lock_guard lock(mutex_);
        actions_.push_back(Json{{"action", action}, {"token", token}});
      }
      if (action == "exchange_app_login_code") {
        return FakeAnswer::json(200, R"({"status":"ok","token":")" + std::string(kE2eAccountToken) +
                                         R"(","account":)" + std::string(kProfile) + "}");
      }
      if (action == "account_profile" && token == kE2eAccountToken) {
        return FakeAnswer::json(200, R"({"status":"ok","account":)" + std::string(kProfile) + "}");
      }
      if (action == "account_profile") return FakeAnswer::json(401, R"({"status":"error","error":"Invalid token"})");
      return FakeAnswer::json(404, R"({"status":"error","error":"Unknown action"})");
    });
  }
  [[nodiscard]] Json actions() const {
    const std::lock_guard lock(mutex_);
    return Json(actions_);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Json> actions_;
};

// Plays the user's browser at every sign-in: it follows the site's redirect
// back to the program with a one-time code and the state it was given.
class StandInBrowsers {
 public:
  Status open(const std::string& url) {
    const std::lock_guard lock(mutex_);
    opened_.push_back(url);
    auto& browser = browsers_.emplace_back(std::make_unique<api::testing::FakeBrowser>(
        api::testing::FakeBrowser::returning_code("e2e-one-time-code")));
    return browser->open(url);
  }
  [[nodiscard]] std::size_t opened() const {
    const std::lock_guard lock(mutex_);
    return opened_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::unique_ptr<api::testing::FakeBrowser>> browsers_;
};

std::unique_ptr<platform::HttpClient> service_client_for(const FakePeer* peer) {
  if (peer == nullptr) return nullptr;
  auto options = api::api_client_options();
  options.test_routing = peer->routing_for({std::string(build::service_host), std::string(build::grammar_host)});
  auto made = platform::make_http_client(std::move(options));
  return made ? std::move(*made) : nullptr;
}

Json keys_json(const input::HotkeyParts& keys) {
  return Json{{"ctrl", keys.ctrl}, {"alt", keys.alt}, {"shift", keys.shift}, {"win", keys.win}, {"vk", keys.vk}};
}

}  // namespace

struct DesktopBackEnd::Parts {
  explicit Parts(DesktopBackEndPorts ports_in) : ports(std::move(ports_in)) {}

  DesktopBackEndPorts ports;
  sim::VirtualTime session_time;
  sim::SimDesktop desktop{session_time};
  SimSession session{session_time, desktop, ports.hooks_see_user_input};
  SimSystemClipboard system_clipboard{desktop};
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  // Outlives the voice service, which hands it a model load still running.
  AbandonedThreads abandoned_loads;
  input::KeyInjector keys{desktop, desktop, clock, sleeper};
  shell::IndicatorWindows indicators{ports.host, ports.native, {}};
  std::unique_ptr<FakePeer> service_peer = FakePeer::start(FakePeer::Scheme::https);
  std::optional<FakeAccountService> account_service =
      service_peer ? std::optional<FakeAccountService>(std::in_place, *service_peer) : std::nullopt;
  std::unique_ptr<platform::HttpClient> http = service_client_for(service_peer.get());
  NoUsage usage;
  StandInBrowsers browsers;
  std::optional<app::DesktopServices> services;
  // After the services: it ends its waits (calling back into the sign-in)
  // before they go.
  std::unique_ptr<platform::ConnectionWaiter> connection_waiter;
  app::TypingAssistance typing{session, ports.runtime_folder, {}};
  // A recorded chord is tried on the session's desktop, as the program does.
  hotkeys::ChordTrial chord_trial{{&desktop, typing.served_shortcuts(), session.hooks_see_user_input()}};
  std::optional<app::VoiceService> voice;
  // The screenshot feature reads the settings store itself; the screen, the
  // program's own windows and text recognition are stand-ins.
  screenshot::testing::PlainScreen screen;
  screenshot::testing::FakeOwnWindows own_windows;
  screenshot::testing::FakeOcrEngine ocr;
  screenshot::testing::FakeEnvironment environment;
  std::optional<screenshot::ScreenshotFeature> screenshots;
  // The user's keys come one caller at a time, as from one keyboard.
  std::mutex user_mutex;
  sim::SimWindow* editor{nullptr};
  // Declared last: stopped first, before the parts the threads reach.
  app::OwnedThreads threads;
};

DesktopBackEnd::DesktopBackEnd(DesktopBackEndPorts ports) : parts_(std::make_unique<Parts>(std::move(ports))) {
  Parts& parts = *parts_;
  if (!parts.ports.speech_model.empty()) {
    // Installed as the download would leave it, so the voice switch needs no
    // download first.
    const auto model = parts.ports.runtime_folder / "models" / "velutrin-model-v3";
    std::error_code error;
    std::filesystem::create_directories(model.parent_path(), error);
    std::filesystem::copy(parts.ports.speech_model, model, std::filesystem::copy_options::recursive, error);
  }
  if (auto waiter = platform::start_connection_waiter(*parts.spawner)) parts.connection_waiter = std::move(*waiter);
  if (parts.http) {
    parts.services.emplace(app::DesktopServicesPorts{
        parts.ports.runtime_folder, parts.clock, parts.sleeper, *parts.spawner, parts.system_clipboard, parts.desktop,
        parts.keys, parts.ports.shell, parts.indicators, parts.ports.settings, parts.ports.hotkeys, *parts.http,
        api::production_endpoints(), parts.usage, {}, {},
        [&parts](const std::string& url) { return parts.browsers.open(url); },
        [](WallTime) -> Result<std::chrono::seconds> { return std::chrono::seconds(0); },
        api::SignInTimings{std::chrono::seconds(20), api::CallbackTimings{std::chrono::seconds(5)}},
        parts.connection_waiter.get()});
  }
  parts.typing.load_dictionaries();
  parts.typing.set_page_event_sink([&parts](std::string_view event, std::string_view payload) {
    (void)parts.ports.host.emit(event, payload);
  });
  parts.voice.emplace([&parts] {
    const platform::InputPorts input = parts.desktop.ports();
    app::VoiceServicePorts voice_ports{
        parts.ports.runtime_folder, parts.ports.settings, input.key_state, input.layouts, input.last_input,
        std::make_unique<platform::sim::SimMicrophone>(), parts.clock, parts.sleeper, *parts.spawner,
        parts.abandoned_loads, app::VoiceDesktopPorts{
            [&parts](std::string_view event, std::string_view payload) { (void)parts.ports.host.emit(event, payload); },
            [] {}, [] {}, []() -> Status { return ok(); }, [](std::string_view, std::string_view) {},
            [&parts](std::string_view text) {
              if (parts.services) parts.services->clipboard().text_paste().paste_text_via_clipboard(text);
            },
            {}, [] { return std::string("en"); }, &parts.desktop}};
    // As the program binds it: the chord reaches dictation only where the hooks see the user.
    voice_ports.chord_served = parts.ports.hooks_see_user_input;
    // After an install the prompt goes away and the notice comes, as the
    // program's set-up binds them.
    voice_ports.model_download = app::VoiceModelDownloadPorts{
        parts.ports.model_http,
        [&parts] {
          if (parts.ports.host.has_window(shell::labels::voice_prompt)) {
            (void)parts.ports.host.hide(shell::labels::voice_prompt);
          }
        },
        [&parts] { return parts.ports.shell.open_window_by_label(shell::labels::voice_install_notice); }};
    return voice_ports;
  }());
  parts.typing.use_voice_hotkey(&parts.voice->dictation().hotkey());
  if (parts.services) {
    parts.screenshots.emplace(screenshot::ScreenshotFeatureDeps{
        parts.ports.host, parts.ports.native, parts.screen, parts.own_windows, parts.ocr, parts.desktop,
        parts.services->clipboard().gate(),
        [&parts](const platform::RgbaImage& image) { parts.services->clipboard().history().add_image(image); },
        parts.ports.settings, parts.environment, parts.ports.runtime_folder, parts.clock, parts.sleeper,
        *parts.spawner, {}, [](std::string_view) {}, [](WallTime) { return std::chrono::seconds(0); }});
  }
}

DesktopBackEnd::~DesktopBackEnd() {
  // A download still running stops at its next chunk, as at the program's quit.
  parts_->voice->model_download().stop();
  parts_->threads.stop_all();
  if (parts_->services) {
    parts_->services->ai().stop();
    parts_->services->clipboard().stop();
  }
  // The dictation, made after the hook, goes before it.
  parts_->typing.use_voice_hotkey(nullptr);
}

void DesktopBackEnd::fill_apply_ports(app::ApplyPorts& ports) {
  Parts& parts = *parts_;
  ports.apply_hook_settings = [&parts, before = std::move(ports.apply_hook_settings)](
                                  const config::GeneralConfig& general) {
    if (before) before(general);
    parts.typing.apply_hook_settings(general);
  };
  ports.apply_voice_settings = [&parts] { parts.voice->dictation().apply_voice_settings(); };
  ports.apply_clipboard_settings = [&parts](const config::GeneralConfig& general) {
    if (parts.services) parts.services->clipboard().apply_settings(general);
  };
}

void DesktopBackEnd::fill_keyboard_assistance(commands::KeyboardAssistancePorts& ports) {
  Parts& parts = *parts_;
  ports.keyboard_installed = [&parts] { return parts.typing.hook().installed(); };
  ports.keyboard_healthy = [&parts] { return parts.typing.monitor().status().keyboard_healthy; };
  ports.capture_active = [&parts] { return parts.typing.recorder().active(); };
  ports.replacement_active = [&parts] { return parts.typing.engine().replacement_active(); };
  ports.voice_active = [&parts] { return parts.voice->dictation().state().hotkey_held.load(); };
}

Status DesktopBackEnd::start() {
  Parts& parts = *parts_;
  auto dictation = parts.voice->start();
  if (!dictation) return fail(dictation.error());
  parts.threads.keep(std::move(*dictation));
  auto hook = parts.typing.start_keyboard_hook();
  if (!hook) return fail(hook.error());
  parts.threads.keep(std::move(*hook));
  auto mouse = parts.typing.start_mouse_hook();
  if (!mouse) return fail(mouse.error());
  parts.threads.keep(std::move(*mouse));
  parts.desktop.settle();
  return ok();
}

Status DesktopBackEnd::add_commands(commands::Dispatcher& dispatcher) {
  Parts& parts = *parts_;
  if (!parts.services) return fail("the fake web service did not start");
  if (auto added = hotkeys::register_hotkey_commands(dispatcher, parts.typing.recorder(), &parts.chord_trial); !added) {
    return added;
  }
  if (auto added = autoswitch::add_autoswitch_commands(dispatcher, &parts.typing.console()); !added) return added;
  if (auto added = hook_monitor::register_hook_commands(dispatcher,
                                                        hook_monitor::hook_command_ports(parts.typing.monitor()));
      !added) {
    return added;
  }
  if (auto added = parts.services->ai_commands()(dispatcher); !added) return added;
  if (auto added = voice_dictation::register_voice_commands(dispatcher, parts.voice->dictation()); !added) {
    return added;
  }
  if (auto added = model_download::register_model_download_commands(dispatcher, parts.voice->model_download());
      !added) {
    return added;
  }

  std::vector<commands::CommandEntry> entries;
  // Types keys by their US labels into the editor in front (opened at the
  // first call), lets the session's time run on past the engine's delays,
  // and gives the editor's text.
  entries.push_back({"e2e_desktop_type", Route::async, {{"keys", ArgType::text}},
                     [&parts](const Args& args, const CallContext&) -> Result<Answer> {
                       const std::lock_guard lock(parts.user_mutex);
                       if (parts.editor == nullptr) parts.editor = &parts.desktop.open_window();
                       if (auto typed = parts.desktop.type(args.text("keys")); !typed) return fail(typed.error());
                       parts.desktop.advance(std::chrono::milliseconds(3000));
                       return commands::json_value(Json{{"text", parts.editor->text()}});
                     },
                     {}});
  // A fresh, empty editor in front.
  entries.push_back({"e2e_desktop_new_editor", Route::async, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       const std::lock_guard lock(parts.user_mutex);
                       parts.editor = &parts.desktop.open_window();
                       parts.desktop.settle();
                       return commands::json_null();
                     },
                     {}});
  // One key going down or up, as the user's keyboard sends it.
  entries.push_back({"e2e_desktop_key", Route::async, {{"vk", ArgType::u32}, {"down", ArgType::boolean}},
                     [&parts](const Args& args, const CallContext&) -> Result<Answer> {
                       const std::lock_guard lock(parts.user_mutex);
                       const auto key = static_cast<platform::VirtualKey>(args.u32("vk"));
                       if (args.boolean("down")) {
                         parts.desktop.press(key);
                       } else {
                         parts.desktop.release(key);
                       }
                       parts.desktop.settle();
                       return commands::json_null();
                     },
                     {}});
  // What the running parts hold now: the hook's published settings, the
  // dictation's published settings and the fake web service's log.
  entries.push_back({"e2e_desktop_state", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       const auto hook = parts.typing.hook().settings();
                       const auto& voice = parts.voice->dictation().state();
                       return commands::json_value(Json{
                           {"hook",
                            Json{{"engine_enabled", hook->engine_enabled},
                                 {"screenshots_enabled", hook->screenshots_enabled},
                                 {"screenshot_hotkey_enabled", hook->screenshot_hotkey_enabled},
                                 {"screenshot_hotkey", keys_json(hook->screenshot_hotkey)},
                                 {"alt_n_hotkey", keys_json(hook->alt_n_hotkey)}}},
                           {"recording_shortcut", parts.typing.recorder().active()},
                           {"voice",
                            Json{{"enabled", voice.enabled.load()},
                                 {"cues_enabled", voice.cues_enabled.load()},
                                 {"live_mode", voice.live_mode.load()},
                                 {"ctrl", voice.hotkey_ctrl.load()},
                                 {"alt", voice.hotkey_alt.load()},
                                 {"shift", voice.hotkey_shift.load()},
                                 {"vk", voice.hotkey_vk.load()}}},
                           {"account_requests", parts.account_service->actions()},
                           {"browser_opened", parts.browsers.opened()},
                       });
                     },
                     {}});
  // The screenshot feature as a capture leaves it to: the settings it hands
  // the overlay, and an image saved where the settings say.
  entries.push_back({"e2e_screenshot_settings", Route::sync, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       return Answer{parts.screenshots->actions.settings_json()};
                     },
                     {}});
  entries.push_back({"e2e_screenshot_save", Route::async, {},
                     [&parts](const Args&, const CallContext&) -> Result<Answer> {
                       const auto shown = parts.screen.grab({0, 0, 64, 32, 1.0});
                       if (!shown) return fail(shown.error());
                       auto saved = parts.screenshots->actions.save_image(*shown, std::nullopt);
                       if (!saved) return fail(saved.error());
                       return commands::json_value(Json(*saved));
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::testing
