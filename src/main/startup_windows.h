// Which windows the user sees when the program starts (or when the onboarding
// completes): a pure decision over plain values, then a thin step that
// carries the decision out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/command_line.h"
#include "main/setup_sequence.h"

namespace velutrin::app {

struct StartupWindowInputs {
  std::optional<CommandLineRequest> request;
  bool start_in_tray{true};
  bool show_settings_on_startup{false};
  bool voice_model_installed{false};
};

struct StartupAction {
  enum class Kind : std::uint8_t {
    hide_onboarding,
    quit,
    start_region_capture,  // clears the start-hidden flag first
    open_requested_window,  // on a short-lived thread
    hide_all_app_windows,
    hide_own_process_windows,
    start_delayed_hide,
    show_main_window,
    show_settings_window,
    voice_startup_prompt,
  };
  Kind kind;
  std::string label;  // open_requested_window only
  friend bool operator==(const StartupAction&, const StartupAction&) = default;
};

[[nodiscard]] std::vector<StartupAction> choose_startup_actions(const StartupWindowInputs& inputs);

// A function left empty belongs to a subsystem this build does not have yet.
struct StartupWindowPorts {
  std::function<void()> hide_onboarding;
  std::function<void()> start_region_capture;
  std::function<void(const std::string& label)> spawn_open_window_thread;
  std::function<void()> hide_all_app_windows;
  std::function<void()> hide_own_process_windows;
  std::function<void()> start_delayed_hide;
  std::function<void()> show_main_window;
  std::function<void()> show_settings_window;
  std::function<void()> voice_startup_prompt;
};

// Carries the actions out in order; a quit stops there and is handed back,
// so the caller ends the program through its own quit steps.
StartupOutcome carry_out_startup_actions(const std::vector<StartupAction>& actions, const StartupWindowPorts& ports);

}  // namespace velutrin::app
