// The clipboard and the AI services as the program composes them, end to
// end: pages call the program's command table through a host, the clipboard
// is the simulated session's (other programs copy into it), the maker's web
// service is a TLS peer on loopback under its production host name, and
// the settings apply step reaches the running history.
#include "main/desktop_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/account_token.h"
#include "api/service_endpoints.h"
#include "commands/command_table.h"
#include "common/build_settings.h"
#include "common/strict_json.h"
#include "common/utf.h"
#include "config_test_ports.h"
#include "fake_peer/fake_peer.h"
#include "main/settings_apply.h"
#include "platform/sim/sim_desktop.h"
#include "platform/threads.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/support/sim_program/sim_program_ports.h"

namespace velutrin::app {
namespace {

using namespace std::chrono_literals;
using velutrin::testing::FakeAnswer;
using velutrin::testing::FakePeer;

using velutrin::testing::SimSystemClipboard;

class CountingUsage final : public api::UsageRecorder {
 public:
  void track_event(std::string_view name) override {
    const std::lock_guard lock(mutex_);
    events_.emplace_back(name);
  }
  void set_account(std::uint64_t, std::string_view) override {}
  [[nodiscard]] std::vector<std::string> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

struct PageAnswer {
  bool taken{false};
  std::string json;
  std::string error;
};

class DesktopServicesTest : public ::testing::Test {
 protected:
  DesktopServicesTest() {
    host.run_posted_inline = true;
    host.set_invoke_handler(dispatcher.handler());
    commands::SettingsCommandPorts settings_commands{store,
                                                     [this](config::AppConfig& record) { return applier.apply(record); }};
    commands::KeyboardAssistancePorts assistance;
    EXPECT_TRUE(commands::register_commands(dispatcher, {windows, settings_commands, assistance,
                                                         services.clipboard_commands(), services.ai_commands()}));
  }
  ~DesktopServicesTest() override { services.clipboard().stop(); }

  // Waits, in real time, for the answer a page gets.
  PageAnswer call(std::string_view command, std::string_view args = "{}") {
    const auto answer = host.invoke("main", command, args);
    const auto done = [&] { return answer->json || answer->bytes || answer->error; };
    for (int i = 0; i < 10000 && answer->taken && !done(); ++i) std::this_thread::sleep_for(1ms);
    return {answer->taken, answer->json.value_or(""), answer->error.value_or("")};
  }

  // The texts of the history as the page lists them, newest first.
  std::vector<std::string> history_texts() {
    const auto answer = call("get_clipboard_history");
    EXPECT_TRUE(answer.error.empty()) << answer.error;
    std::vector<std::string> texts;
    const auto list = parse_strict_json(answer.json);
    if (!list) return texts;
    for (const auto& entry : *list) texts.push_back(entry.value("content", std::string()));
    return texts;
  }

  // The capture worker polls the clipboard on the wall clock: waits until
  // the history's newest entry is `text`, or gives up after a generous time.
  bool history_shows_first(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      const auto texts = history_texts();
      if (!texts.empty() && texts.front() == text) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  void store_token(const std::string& token) {
    auto record = store.load();
    record.general.api_token = token;
    ASSERT_TRUE(config::testing::write_record(store, record));
  }

  std::unique_ptr<FakePeer> peer = FakePeer::start(FakePeer::Scheme::https);
  std::unique_ptr<platform::HttpClient> http = [this] {
    auto options = api::api_client_options();
    options.test_routing = peer->routing_for({std::string(build::service_host), std::string(build::grammar_host)});
    return platform::make_http_client(std::move(options)).value();
  }();

  sim::VirtualTime session_time;
  sim::SimDesktop desktop{session_time};
  SimSystemClipboard system_clipboard{desktop};
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  input::KeyInjector keys{desktop, desktop, clock, sleeper};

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
  CountingUsage usage;
  DesktopServices services{DesktopServicesPorts{folder.path(),
                                                clock,
                                                sleeper,
                                                *spawner,
                                                system_clipboard,
                                                desktop,
                                                keys,
                                                windows,
                                                indicators,
                                                store,
                                                hotkeys,
                                                *http,
                                                api::production_endpoints(),
                                                usage,
                                                [this](std::string_view event) { usage.track_event(event); },
                                                {},
                                                {},
                                                [](WallTime) -> Result<std::chrono::seconds> { return 0s; },
                                                {}}};
  SettingsApplier applier{store, hotkeys, [this] {
                            ApplyPorts ports;
                            ports.apply_clipboard_settings = [this](const config::GeneralConfig& general) {
                              services.clipboard().apply_settings(general);
                            };
                            return ports;
                          }()};
};

TEST_F(DesktopServicesTest, APageCopiesTextAndListsWhatOtherProgramsCopiedButNotTheProgramsOwnWrite) {
  // Held as set-up holds it: letting go of the entry stops the workers.
  const auto running = services.clipboard().start();
  ASSERT_TRUE(running) << running.error();
  desktop.set_clipboard_text(u"from the browser");
  ASSERT_TRUE(history_shows_first("from the browser"));

  const auto copied = call("copy_text_to_clipboard", R"({"text":"Привет, мир"})");
  ASSERT_TRUE(copied.taken);
  EXPECT_EQ(copied.error, "");
  EXPECT_EQ(copied.json, "null");
  EXPECT_EQ(desktop.clipboard_text(), u"Привет, мир");

  // The next copy of another program shows; the program's own write never did.
  desktop.set_clipboard_text(u"from the editor");
  ASSERT_TRUE(history_shows_first("from the editor"));
  EXPECT_EQ(history_texts(), (std::vector<std::string>{"from the editor", "from the browser"}));

  // The selection of another program and a paste are the program's own calls.
  for (const auto* name : {"trigger_copy_and_get_text", "trigger_paste_text"}) {
    EXPECT_EQ(call(name, R"({"newText":"x"})").error, "Command `" + std::string(name) + "` is not available to pages");
  }
}

TEST_F(DesktopServicesTest, TheHistorySwitchOfASavedSettingsChangeReachesTheRunningCapture) {
  const auto running = services.clipboard().start();
  ASSERT_TRUE(running) << running.error();
  desktop.set_clipboard_text(u"kept");
  ASSERT_TRUE(history_shows_first("kept"));

  auto record = store.load();
  record.general.clipboard_history_enabled = false;
  ASSERT_TRUE(applier.apply(record));
  desktop.set_clipboard_text(u"private");
  // Long enough for several polls of the capture worker.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(history_texts(), std::vector<std::string>{"kept"});

  record.general.clipboard_history_enabled = true;
  ASSERT_TRUE(applier.apply(record));
  desktop.set_clipboard_text(u"public again");
  EXPECT_TRUE(history_shows_first("public again"));
}

TEST_F(DesktopServicesTest, TheHistoryHotkeyOpensTheHistoryFromItsWorkerAndAPressWhileInFrontPutsItAway) {
  const auto running = services.clipboard().start();
  ASSERT_TRUE(running) << running.error();
  const auto history_visible = [this] {
    const auto window = host.window("history");
    return window && window->visible;
  };
  const auto wait_for = [](const auto& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
    return condition();
  };

  services.clipboard().request_history_window();
  ASSERT_TRUE(wait_for(history_visible));
  EXPECT_TRUE(wait_for([this] {
    for (const auto& sent : host.emitted()) {
      if (sent.event == "clipboard-history-refresh") return true;
    }
    return false;
  }));

  // The host reports the focus; the next press hides the window.
  services.history_window().note_focus("history", true);
  services.clipboard().request_history_window();
  EXPECT_TRUE(wait_for([&] { return !history_visible(); }));
}

TEST_F(DesktopServicesTest, TheAiEditorAnswersAPageThroughTheWebServiceWithTheStoredToken) {
  store_token("  secret-token \n");
  peer->script("POST", "/api/1.0/", {FakeAnswer::json(200, R"({"status":"ok","answer":"  Hello world  "})")});

  const auto answer = call("process_editor_text", R"({"actionIndex":2,"language":"English","text":"Привет мир"})");
  ASSERT_TRUE(answer.taken);
  EXPECT_EQ(answer.error, "");
  EXPECT_EQ(answer.json, R"("Hello world.")");
  const auto sent = peer->requests();
  ASSERT_EQ(sent.size(), 1U);
  const auto body = parse_strict_json(sent[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["token"], "secret-token");

  // The paid correction is the program's own call, never a page's.
  EXPECT_EQ(call("call_api_command", R"({"text":"x"})").error, "Command `call_api_command` is not available to pages");
  EXPECT_EQ(peer->requests().size(), 1U);
}

TEST_F(DesktopServicesTest, WithoutASignedInAccountNothingIsSentAndThePageIsToldToSignIn) {
  const auto answer = call("process_editor_text", R"({"actionIndex":0,"language":"English","text":"x"})");
  EXPECT_EQ(answer.json, "");
  EXPECT_EQ(answer.error, std::string(api::kAccountRequiredMessage));
  EXPECT_TRUE(peer->requests().empty());
}

// The box an Alt+N correction shows without a usable account: its caption
// says what is wrong, the same in every interface language.
TEST_F(DesktopServicesTest, TheAccountRequiredBoxSaysSoInItsCaption) {
  host.clear_calls();
  services.correction_desktop().show_account_required_box(api::kAccountRequiredMessage);
  EXPECT_EQ(host.calls(), (std::vector<std::string>{"message_box Velutrin: нужен аккаунт"}));
}

}  // namespace
}  // namespace velutrin::app
