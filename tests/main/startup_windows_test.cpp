#include "main/startup_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "platform/threads.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::app {
namespace {

using K = StartupAction::Kind;

CommandLineRequest open(std::string label) { return {CommandLineRequest::Kind::open_window, std::move(label)}; }

TEST(StartupWindowChoice, Table) {
  // One call per row rather than an array of rows: GCC 12 wrongly warns that
  // the later rows' requests may be destroyed unset.
  const auto check = [](const char* name, const StartupWindowInputs& inputs,
                        const std::vector<StartupAction>& actions) {
    SCOPED_TRACE(name);
    EXPECT_EQ(choose_startup_actions(inputs), actions);
  };
  check("tray start without model", {std::nullopt, true, false, false},
        {{K::hide_onboarding, {}}, {K::hide_all_app_windows, {}}, {K::voice_startup_prompt, {}}});
  check("tray start with model", {std::nullopt, true, true, true},
        {{K::hide_onboarding, {}}, {K::hide_all_app_windows, {}}, {K::hide_own_process_windows, {}},
         {K::start_delayed_hide, {}}, {K::voice_startup_prompt, {}}});
  check("window start with settings and model", {std::nullopt, false, true, true},
        {{K::hide_onboarding, {}}, {K::show_main_window, {}}, {K::show_settings_window, {}},
         {K::voice_startup_prompt, {}}});
  check("window start, settings wanted, no model", {std::nullopt, false, true, false},
        {{K::hide_onboarding, {}}, {K::show_main_window, {}}, {K::voice_startup_prompt, {}}});
  check("open window request wins over the settings", {open("settings"), false, true, true},
        {{K::hide_onboarding, {}}, {K::open_requested_window, "settings"}});
  check("region capture request", {CommandLineRequest{CommandLineRequest::Kind::start_region_capture, {}}, true, false, true},
        {{K::hide_onboarding, {}}, {K::start_region_capture, {}}});
  check("quit request", {CommandLineRequest{CommandLineRequest::Kind::quit, {}}, false, false, false},
        {{K::hide_onboarding, {}}, {K::quit, {}}});
}

TEST(StartupWindowChoice, QuitStopsTheActionsAndIsHandedBack) {
  std::vector<std::string> done;
  StartupWindowPorts ports;
  ports.hide_onboarding = [&] { done.emplace_back("hide onboarding"); };
  ports.open_windows_in_order = [&](const std::vector<std::string>& labels) {
    for (const auto& label : labels) done.push_back(label);
  };
  ports.spawn_open_window_thread = [&](const std::string& label) { done.push_back("open " + label); };
  EXPECT_EQ(carry_out_startup_actions({{K::hide_onboarding, {}}, {K::quit, {}}, {K::show_main_window, {}}}, ports),
            StartupOutcome::quit);
  EXPECT_EQ(done, (std::vector<std::string>{"hide onboarding"}));
  done.clear();
  EXPECT_EQ(carry_out_startup_actions(choose_startup_actions({open("history"), true, false, false}), ports),
            StartupOutcome::carry_on);
  EXPECT_EQ(done, (std::vector<std::string>{"hide onboarding", "open history"}));
}

// Sleeps nothing and keeps the time it was asked to wait.
class CountingSleeper final : public Sleeper {
 public:
  void sleep_for(Millis duration) override {
    const std::lock_guard lock(mutex);
    slept += duration;
  }
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
  Millis total() {
    const std::lock_guard lock(mutex);
    return slept;
  }
  std::mutex mutex;
  Millis slept{0};
};

// The program's own ports, on a fake desktop with real threads: a start
// that shows the editor and the settings opens them in that order, however
// long the editor's opener takes.
class StartupWindowPortsTest : public ::testing::Test {
 protected:
  ApplicationPorts application_ports() {
    ApplicationPorts ports;
    ports.end_process = [](int) { FAIL() << "the process was ended"; };
    return ports;
  }

  std::size_t position(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  }

  testing::FakeHost host;
  testing::FakeNativeWindows native;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
};

TEST_F(StartupWindowPortsTest, SettingsOnStartUpComeUpOverTheEditorAndKeepTheFocus) {
  // The editor's placement cannot measure its screen and waits between its
  // tries, as it does while a window is not yet mapped: its opener is the
  // slower of the two.
  native.monitor_fails = true;
  SystemSleeper sleeper;
  {
    shell::WindowShell windows(host, native, sleeper, *spawner, shell::ShellPorts{});
    LaunchIntake intake;
    Application application(host, windows, *spawner, intake, application_ports());
    const auto ports = startup_window_ports({application, windows, sleeper, {}, {}});
    EXPECT_EQ(carry_out_startup_actions(choose_startup_actions({std::nullopt, false, true, true}), ports),
              StartupOutcome::carry_on);
  }  // the application joins its window threads
  const auto calls = host.calls();
  ASSERT_LT(position(calls, "set_focus:settings"), calls.size());
  EXPECT_LT(position(calls, "show:main"), position(calls, "show:settings"));
  std::vector<std::string> focused;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(focused),
               [](const std::string& call) { return call.starts_with("set_focus:"); });
  ASSERT_FALSE(focused.empty());
  EXPECT_EQ(focused.back(), "set_focus:settings");
  EXPECT_EQ(host.window("settings")->visible, true);
  EXPECT_EQ(host.window("main")->visible, true);
}

TEST_F(StartupWindowPortsTest, ATrayStartWithTheSpeechModelHidesTheProcessesWindowsAtOnceAndThreeTimesLater) {
  CountingSleeper sleeper;
  {
    shell::WindowShell windows(host, native, sleeper, *spawner, shell::ShellPorts{});
    LaunchIntake intake;
    Application application(host, windows, *spawner, intake, application_ports());
    const auto ports = startup_window_ports({application, windows, sleeper, {}, {}});
    (void)carry_out_startup_actions(choose_startup_actions({std::nullopt, true, false, true}), ports);
  }
  EXPECT_EQ(std::count(native.calls.begin(), native.calls.end(), "hide_own_process_windows"), 4);
  EXPECT_EQ(sleeper.total(), Millis(2250));
}

TEST_F(StartupWindowPortsTest, ATrayStartWithoutTheSpeechModelHidesTheWindowTableOnlyAndStartsNoHides) {
  CountingSleeper sleeper;
  ASSERT_TRUE(host.create_window(testing::window_spec("main", true)));
  {
    shell::WindowShell windows(host, native, sleeper, *spawner, shell::ShellPorts{});
    LaunchIntake intake;
    Application application(host, windows, *spawner, intake, application_ports());
    const auto ports = startup_window_ports({application, windows, sleeper, {}, {}});
    (void)carry_out_startup_actions(choose_startup_actions({std::nullopt, true, false, false}), ports);
  }
  EXPECT_EQ(host.window("main")->visible, false);
  EXPECT_EQ(std::count(native.calls.begin(), native.calls.end(), "hide_own_process_windows"), 0);
  EXPECT_EQ(sleeper.total(), Millis(0));
}

// The hides stop as soon as a window opener (or a quit) has run: a window
// the user opened stays open.
TEST(DelayedWindowHide, HidesOnlyWhileTheProgramIsStillMeantToBeHidden) {
  struct Case {
    const char* name;
    Millis opened_at;  // when the user opened a window
    int hides;
  };
  const Case cases[] = {
      {"nobody opens anything", Millis(100000), 3},
      {"a window opened at 0.5 s", Millis(500), 1},
      {"a window opened at 1 s", Millis(1000), 2},
      {"a window opened before the first pass", Millis(100), 0},
      {"a window opened at once", Millis(0), 0},
  };
  for (const auto& row : cases) {
    CountingSleeper sleeper;
    int hides = 0;
    delayed_window_hide([&] { return sleeper.total() < row.opened_at; }, sleeper, [&] { ++hides; });
    EXPECT_EQ(hides, row.hides) << row.name;
    EXPECT_LE(sleeper.total(), std::min(row.opened_at + Millis(50), Millis(2250))) << row.name;
  }
}

}  // namespace
}  // namespace velutrin::app
