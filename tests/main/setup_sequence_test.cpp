#include "main/setup_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/log.h"
#include "config/defaults.h"

namespace velutrin::app {
namespace {

// Every step records its name; thread steps hand back a thread that records
// its stop request, and a named step can be made to fail.
class SetupSequenceTest : public ::testing::Test {
 protected:
  ThreadStep thread_step(std::string name) {
    return [this, name]() -> Result<OwnedThread> {
      calls.push_back(name);
      if (failing.contains(name)) return fail(name + " refused");
      return OwnedThread{name, Thread(), [this, name] { stops.push_back(name); }};
    };
  }
  std::function<void()> step(std::string name) {
    return [this, name] { calls.push_back(name); };
  }
  std::function<Status()> status_step(std::string name) {
    return [this, name]() -> Status {
      calls.push_back(name);
      if (failing.contains(name)) return fail(name + " refused");
      return ok();
    };
  }

  SetupSteps steps() {
    SetupSteps s;
    s.prepare_runtime_layout = status_step("layout");
    s.config_exists = [this] {
      calls.emplace_back("exists?");
      return file_exists;
    };
    s.start_page_engine = step("page engine");
    s.show_startup_indicator = step("startup indicator");
    s.load_app_config = [this] {
      calls.emplace_back("load");
      return settings;
    };
    s.settings_readable = [this] { return file_readable; };
    s.apply_accessibility_shortcut_policy = [this](config::AppConfig&) -> Status {
      calls.emplace_back("policy");
      return ok();
    };
    s.apply_app_config = [this](config::AppConfig&) -> Status {
      calls.emplace_back("apply");
      if (failing.contains("apply")) return fail("disk full");
      return ok();
    };
    s.publish_app_config = [this](const config::AppConfig&) { calls.emplace_back("publish"); };
    s.set_launch_on_startup = [this](bool) -> Status {
      calls.emplace_back("launch on startup");
      return fail("ignored");
    };
    s.start_analytics_thread = step("statistics");
    s.start_modifier_failsafe = thread_step("failsafe");
    s.restore_touchpad_block = thread_step("touchpad restore");
    s.load_autoswitch_dictionaries = step("dictionaries");
    s.init_clipboard_manager = thread_step("clipboard");
    s.set_hook_monitor_app_handle = step("hook monitor");
    s.init_voice_dictation = thread_step("voice");
    s.prepare_capture_indicator = step("capture indicator");
    s.precreate_startup_indicator = step("precreate startup indicator");
    s.precreate_screenshot_overlay = step("screenshot overlay");
    s.create_launcher_bridge_window = step("bridge");
    s.choose_startup_windows = [this](const config::AppConfig&) {
      calls.emplace_back("choose windows");
      return request_quit ? StartupOutcome::quit : StartupOutcome::carry_on;
    };
    s.hide_all_app_windows = step("hide all");
    s.show_onboarding_window = status_step("onboarding");
    s.handle_startup_request = [this] {
      calls.emplace_back("request");
      return request_quit ? StartupOutcome::quit : StartupOutcome::carry_on;
    };
    s.start_keyboard_hook = thread_step("keyboard hook");
    s.start_global_hotkey_thread = thread_step("hotkeys");
    s.start_mouse_hook = thread_step("mouse hook");
    s.start_hook_watchdog = thread_step("watchdog");
    s.retitle_app_windows = step("retitle");
    s.create_tray_icon = status_step("tray");
    s.quit_requested = [this] {
      return quit_before_setup || (!quit_asked_at.empty() && std::ranges::find(calls, quit_asked_at) != calls.end());
    };
    return s;
  }

  Result<StartupOutcome> run(bool core_mode = false) { return setup_application({core_mode}, steps(), threads); }

  std::vector<std::string> calls;
  std::vector<std::string> stops;
  std::set<std::string> failing;
  bool file_exists{true};
  bool file_readable{true};
  bool request_quit{false};
  // A quit asked from elsewhere: before set-up, or while this step runs.
  bool quit_before_setup{false};
  std::string quit_asked_at;
  config::AppConfig settings{config::default_app_config("en")};
  OwnedThreads threads;
};

const std::vector<std::string> kHooksToTray{"keyboard hook", "hotkeys", "mouse hook", "watchdog", "retitle", "tray"};

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(SetupSequenceTest, NormalStartRunsEveryStepInOrder) {
  ASSERT_EQ(run(), StartupOutcome::carry_on);
  EXPECT_EQ(calls, joined({"layout", "page engine", "exists?", "startup indicator", "load", "policy", "apply", "launch on startup",
                           "statistics", "failsafe", "dictionaries", "clipboard", "hook monitor", "voice",
                           "capture indicator", "precreate startup indicator", "screenshot overlay", "bridge",
                           "choose windows"},
                          kHooksToTray));
  EXPECT_EQ(threads.names(), (std::vector<std::string>{"failsafe", "clipboard", "voice", "keyboard hook", "hotkeys",
                                                       "mouse hook", "watchdog"}));
}

TEST_F(SetupSequenceTest, FirstRunPublishesTheDefaultsAndShowsOnlyTheOnboarding) {
  file_exists = false;
  ASSERT_EQ(run(), StartupOutcome::carry_on);
  EXPECT_EQ(calls, joined({"layout", "page engine", "exists?", "startup indicator", "load", "publish", "launch on startup",
                           "statistics", "failsafe", "dictionaries", "clipboard", "hook monitor", "voice",
                           "capture indicator", "precreate startup indicator", "screenshot overlay", "bridge",
                           "hide all", "onboarding"},
                          kHooksToTray));
}

// The file stays as it is: no policy (it would record this program's own
// earlier flags as the user's) and no apply (it would save the defaults).
TEST_F(SetupSequenceTest, UnreadableFileRunsOnDefaultsWithoutTouchingIt) {
  file_readable = false;
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "policy"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "apply"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "publish"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "choose windows"), 1);
}

// The defaults the program runs on are not the user's choices: start with
// Windows and the touchpad block stay as the system has them.
TEST_F(SetupSequenceTest, UnreadableFileChangesNoSystemSetting) {
  file_readable = false;
  settings.general.launch_on_windows_startup_enabled = true;
  settings.general.block_touchpad = true;
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "launch on startup"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "touchpad restore"), 0);

  calls.clear();
  file_readable = true;
  ASSERT_TRUE(run().has_value());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "launch on startup"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "touchpad restore"), 1);
}

// A readable file written since holds the defaults for the settings the user
// has not saved yet: the record is applied, those stay as the system has them.
TEST_F(SetupSequenceTest, SystemSettingsNotChosenYetStayAsTheSystemHasThem) {
  settings.general.block_touchpad = true;
  struct Case {
    config::SystemSettingsChosen chosen;
    std::vector<std::string> system_steps;
  };
  const std::vector<Case> cases{
      {config::SystemSettingsChosen::none(), {}},
      {{true, false, false}, {"launch on startup"}},
      {{false, true, false}, {"policy"}},
      {{false, false, true}, {"touchpad restore"}},
      {{}, {"policy", "launch on startup", "touchpad restore"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    auto with_choices = steps();
    with_choices.system_settings_chosen = [&c] { return c.chosen; };
    ASSERT_TRUE(setup_application({}, with_choices, threads).has_value());
    threads.stop_all();
    std::vector<std::string> system_steps;
    std::ranges::copy_if(calls, std::back_inserter(system_steps), [](const std::string& call) {
      return call == "policy" || call == "launch on startup" || call == "touchpad restore";
    });
    EXPECT_EQ(system_steps, c.system_steps);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "apply"), 1);
  }
}

TEST_F(SetupSequenceTest, CoreModeFirstRunOpensNoWindowAtAll) {
  file_exists = false;
  ASSERT_EQ(run(true), StartupOutcome::carry_on);
  EXPECT_EQ(calls, joined({"layout", "exists?", "load", "publish", "launch on startup", "statistics", "failsafe",
                           "dictionaries", "clipboard", "hook monitor", "voice", "capture indicator", "request"},
                          kHooksToTray));
}

TEST_F(SetupSequenceTest, QuitRequestEndsBeforeAnyHookStarts) {
  request_quit = true;
  for (const bool core : {false, true}) {
    SCOPED_TRACE(core);
    calls.clear();
    ASSERT_EQ(run(core), StartupOutcome::quit);
    EXPECT_EQ(calls.back(), core ? "request" : "choose windows");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "keyboard hook"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tray"), 0);
  }
}

// A quit asked from another thread or a later launch while set-up runs ends
// set-up right after the step under way, whichever step that is: nothing is
// started that the quit would have to stop again. Asked before set-up, no
// step runs at all.
TEST_F(SetupSequenceTest, AQuitAskedDuringSetUpEndsItAfterTheStepUnderWay) {
  settings.general.block_touchpad = true;
  for (const bool existing_file : {true, false}) {
    SCOPED_TRACE(existing_file ? "later run" : "first run");
    file_exists = existing_file;
    calls.clear();
    ASSERT_EQ(run(), StartupOutcome::carry_on);
    threads.stop_all();
    const std::vector<std::string> whole_setup = calls;
    for (const auto& step : whole_setup) {
      if (step == "exists?") continue;  // a question, asked with the indicator's step
      SCOPED_TRACE(step);
      calls.clear();
      quit_asked_at = step;
      // After the tray icon, the last step, set-up has nothing left to skip.
      ASSERT_EQ(run(), step == "tray" ? StartupOutcome::carry_on : StartupOutcome::quit);
      threads.stop_all();
      EXPECT_EQ(calls.back(), step);
    }
  }
  quit_asked_at.clear();
  quit_before_setup = true;
  calls.clear();
  ASSERT_EQ(run(), StartupOutcome::quit);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(threads.names().empty());
}

TEST_F(SetupSequenceTest, TouchpadRestoreStartsOnlyWhenTheSettingAsksForIt) {
  settings.general.block_touchpad = true;
  ASSERT_TRUE(run().has_value());
  const auto failsafe = std::find(calls.begin(), calls.end(), "failsafe");
  ASSERT_NE(failsafe, calls.end());
  EXPECT_EQ(*(failsafe + 1), "touchpad restore");
}

TEST_F(SetupSequenceTest, LoggedFailuresLetTheStartGoOn) {
  failing = {"layout", "apply", "onboarding"};
  const ScopedLogCapture log;
  ASSERT_TRUE(run().has_value());
  EXPECT_TRUE(log.contains("[velutrin] failed to prepare runtime layout: layout refused"));
  EXPECT_TRUE(log.contains("[velutrin] failed to apply config on startup: disk full"));
  EXPECT_EQ(calls.back(), "tray");

  file_exists = false;
  calls.clear();
  ASSERT_TRUE(run().has_value());
  EXPECT_TRUE(log.contains("[velutrin] failed to open onboarding window: onboarding refused"));
}

TEST_F(SetupSequenceTest, FailuresThatEndTheStart) {
  struct Case {
    std::string step;
    std::string error;
  };
  const std::vector<Case> cases{
      {"keyboard hook", "keyboard hook refused"}, {"mouse hook", "mouse hook refused"},
      {"tray", "tray refused"},                   {"failsafe", "failed to spawn thread"},
      {"clipboard", "failed to spawn thread"},    {"voice", "failed to spawn thread"},
      {"hotkeys", "failed to spawn thread"},      {"watchdog", "failed to spawn thread"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    failing = {c.step};
    calls.clear();
    OwnedThreads own;
    const auto result = setup_application({}, steps(), own);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(calls.back(), c.step);
    // What already runs is still owned, so the quit path can stop it.
    own.stop_all();
  }
}

TEST_F(SetupSequenceTest, QuitStopsTheOwnedThreadsNewestFirst) {
  ASSERT_TRUE(run().has_value());
  threads.stop_all();
  EXPECT_EQ(stops, (std::vector<std::string>{"watchdog", "mouse hook", "hotkeys", "keyboard hook", "voice",
                                             "clipboard", "failsafe"}));
  threads.stop_all();
  EXPECT_EQ(stops.size(), 7U);
}

TEST_F(SetupSequenceTest, StepsOfSubsystemsNotBuiltAreSkipped) {
  SetupSteps only;
  only.load_app_config = [] { return config::default_app_config("en"); };
  only.config_exists = [] { return true; };
  EXPECT_EQ(setup_application({}, only, threads), StartupOutcome::carry_on);
}

}  // namespace
}  // namespace velutrin::app
