#include "main/startup_windows.h"

#include <gtest/gtest.h>

namespace velutrin::app {
namespace {

using K = StartupAction::Kind;

CommandLineRequest open(std::string label) { return {CommandLineRequest::Kind::open_window, std::move(label)}; }

TEST(StartupWindowChoice, Table) {
  struct Case {
    const char* name;
    StartupWindowInputs inputs;
    std::vector<StartupAction> actions;
  };
  const std::vector<Case> cases{
      {"tray start without model", {std::nullopt, true, false, false},
       {{K::hide_onboarding, {}}, {K::hide_all_app_windows, {}}, {K::voice_startup_prompt, {}}}},
      {"tray start with model", {std::nullopt, true, true, true},
       {{K::hide_onboarding, {}}, {K::hide_all_app_windows, {}}, {K::hide_own_process_windows, {}},
        {K::start_delayed_hide, {}}, {K::voice_startup_prompt, {}}}},
      {"window start with settings and model", {std::nullopt, false, true, true},
       {{K::hide_onboarding, {}}, {K::show_main_window, {}}, {K::show_settings_window, {}},
        {K::voice_startup_prompt, {}}}},
      {"window start, settings wanted, no model", {std::nullopt, false, true, false},
       {{K::hide_onboarding, {}}, {K::show_main_window, {}}, {K::voice_startup_prompt, {}}}},
      {"open window request wins over the settings", {open("settings"), false, true, true},
       {{K::hide_onboarding, {}}, {K::open_requested_window, "settings"}}},
      {"region capture request", {CommandLineRequest{CommandLineRequest::Kind::start_region_capture, {}}, true, false, true},
       {{K::hide_onboarding, {}}, {K::start_region_capture, {}}}},
      {"quit request", {CommandLineRequest{CommandLineRequest::Kind::quit, {}}, false, false, false},
       {{K::hide_onboarding, {}}, {K::quit, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_startup_actions(c.inputs), c.actions);
  }
}

TEST(StartupWindowChoice, QuitStopsTheActionsAndIsHandedBack) {
  std::vector<std::string> done;
  StartupWindowPorts ports;
  ports.hide_onboarding = [&] { done.emplace_back("hide onboarding"); };
  ports.show_main_window = [&] { done.emplace_back("main"); };
  ports.spawn_open_window_thread = [&](const std::string& label) { done.push_back("open " + label); };
  EXPECT_EQ(carry_out_startup_actions({{K::hide_onboarding, {}}, {K::quit, {}}, {K::show_main_window, {}}}, ports),
            StartupOutcome::quit);
  EXPECT_EQ(done, (std::vector<std::string>{"hide onboarding"}));
  done.clear();
  EXPECT_EQ(carry_out_startup_actions(choose_startup_actions({open("history"), true, false, false}), ports),
            StartupOutcome::carry_on);
  EXPECT_EQ(done, (std::vector<std::string>{"hide onboarding", "open history"}));
}

}  // namespace
}  // namespace velutrin::app
