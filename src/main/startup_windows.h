// Which windows the user sees when the program starts (or when the onboarding
// completes): a pure decision over plain values, then a thin step that
// carries the decision out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/sleeper.h"
#include "main/application.h"
#include "main/command_line.h"
#include "main/setup_sequence.h"
#include "shell/window_shell.h"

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
  // Opens the windows in the order given, each after the one before it has
  // been opened (the openers wait for the UI thread, so they run elsewhere).
  std::function<void(std::vector<std::string> labels)> open_windows_in_order;
  std::function<void()> voice_startup_prompt;
};

// Carries the actions out in order; a quit stops there and is handed back,
// so the caller ends the program through its own quit steps. The windows to
// show (the editor, then the settings) are opened in their order by one
// opening: the settings come up over the editor and keep the focus.
StartupOutcome carry_out_startup_actions(const std::vector<StartupAction>& actions, const StartupWindowPorts& ports);

// After a start in the tray with the speech model installed: hides every
// window of the process about 150 ms, 750 ms and 2,250 ms after it starts,
// each time only while `still_hidden` holds (no window opener or capture has
// run since the start, and the program is not quitting). A window the system
// or the web view brings up late is put away again; a window the user asked
// for stays. The waits look at `still_hidden` often, so a quit never waits
// for them.
void delayed_window_hide(const std::function<bool()>& still_hidden, Sleeper& sleeper,
                         const std::function<void()>& hide_own_process_windows);

// What the start-up choice reaches in the running program.
struct StartupWindowServices {
  Application& application;
  shell::WindowShell& windows;
  Sleeper& sleeper;
  std::function<void()> start_region_capture;
  std::function<void()> voice_startup_prompt;
};

// The program's ports for the start-up choice.
[[nodiscard]] StartupWindowPorts startup_window_ports(const StartupWindowServices& services);

}  // namespace velutrin::app
