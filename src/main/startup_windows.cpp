/*
 * Decides what the user sees at the start and carries it out. choose_startup_actions turns plain
 * inputs into an ordered list without touching a window; carry_out_startup_actions walks that list
 * and calls the port for each entry; startup_window_ports binds those ports to the application,
 * the window shell and the sleeper. A start in the tray can add a thread running
 * delayed_window_hide, which gives up once the start-hidden flag is cleared or the program is
 * quitting.
 */
#include "main/startup_windows.h"

#include <algorithm>
#include <chrono>

#include "shell/window_labels.h"

namespace velutrin::app {

std::vector<StartupAction> choose_startup_actions(const StartupWindowInputs& inputs) {
  using K = StartupAction::Kind;
  std::vector<StartupAction> actions{{K::hide_onboarding, {}}};
  // A command-line request replaces the usual choice: the tray, settings and model inputs are not
  // looked at and no voice prompt is added. A quit request gives just hide_onboarding, quit.
  if (inputs.request) {
    switch (inputs.request->kind) {
      case CommandLineRequest::Kind::quit:
        actions.push_back({K::quit, {}});
        break;
      case CommandLineRequest::Kind::start_region_capture:
        actions.push_back({K::start_region_capture, {}});
        break;
      case CommandLineRequest::Kind::open_window:
        actions.push_back({K::open_requested_window, inputs.request->label});
        break;
    }
    return actions;
  }
  if (inputs.start_in_tray) {
    actions.push_back({K::hide_all_app_windows, {}});
    if (inputs.voice_model_installed) {
      actions.push_back({K::hide_own_process_windows, {}});
      actions.push_back({K::start_delayed_hide, {}});
    }
  } else {
    actions.push_back({K::show_main_window, {}});
    // Without the speech model the voice prompt comes up instead; two
    // windows at once would bury it.
    if (inputs.show_settings_on_startup && inputs.voice_model_installed) {
      actions.push_back({K::show_settings_window, {}});
    }
  }
  actions.push_back({K::voice_startup_prompt, {}});
  return actions;
}

StartupOutcome carry_out_startup_actions(const std::vector<StartupAction>& actions, const StartupWindowPorts& ports) {
  using K = StartupAction::Kind;
  const auto call = [](const std::function<void()>& f) {
    if (f) f();
  };
  // Two openers started apart race each other for the front; one opening
  // of both keeps their order.
  std::vector<std::string> to_open;
  // Hands the gathered labels over in one call. The clear is needed because a moved-from vector
  // has no promised contents, and the next round must start from none.
  const auto open_collected = [&] {
    if (!to_open.empty() && ports.open_windows_in_order) ports.open_windows_in_order(std::move(to_open));
    to_open.clear();
  };
  for (const auto& action : actions) {
    if (action.kind == K::show_main_window || action.kind == K::show_settings_window) {
      to_open.emplace_back(action.kind == K::show_main_window ? "main" : "settings");
      continue;
    }
    // Any other action first opens the windows gathered so far, which keeps the order of the list:
    // show_main_window, show_settings_window, voice_startup_prompt becomes one opening of "main"
    // and "settings", then the prompt.
    open_collected();
    switch (action.kind) {
      case K::hide_onboarding: call(ports.hide_onboarding); break;
      case K::quit: return StartupOutcome::quit;
      case K::start_region_capture: call(ports.start_region_capture); break;
      case K::open_requested_window:
        if (ports.spawn_open_window_thread) ports.spawn_open_window_thread(action.label);
        break;
      case K::hide_all_app_windows: call(ports.hide_all_app_windows); break;
      case K::hide_own_process_windows: call(ports.hide_own_process_windows); break;
      case K::start_delayed_hide: call(ports.start_delayed_hide); break;
      // Not reached, since the continue above takes both kinds; they are named so the switch
      // covers the whole enum.
      case K::show_main_window:
      case K::show_settings_window: break;
      case K::voice_startup_prompt: call(ports.voice_startup_prompt); break;
    }
  }
  // Needed for a list that ends in windows to show, with no later action to open them.
  open_collected();
  return StartupOutcome::carry_on;
}

void delayed_window_hide(const std::function<bool()>& still_hidden, Sleeper& sleeper,
                         const std::function<void()>& hide_own_process_windows) {
  using namespace std::chrono_literals;
  constexpr Millis slice = 50ms;
  // Sleeps in slices of at most 50 ms and gives true only if still_hidden held before each slice
  // and after the last: 150 ms makes three slices and four checks.
  const auto wait = [&](Millis total) {
    for (Millis left = total; left > 0ms; left -= slice) {
      if (!still_hidden()) return false;
      sleeper.sleep_for(std::min(left, slice));
    }
    return still_hidden();
  };
  for (const Millis pause : {150ms, 600ms, 1500ms}) {
    if (!wait(pause)) return;
    hide_own_process_windows();
  }
}

StartupWindowPorts startup_window_ports(const StartupWindowServices& services) {
  StartupWindowPorts ports;
  auto& application = services.application;
  auto& windows = services.windows;
  ports.hide_onboarding = [&windows] {
    if (windows.host().has_window(shell::labels::onboarding)) (void)windows.host().hide(shell::labels::onboarding);
  };
  ports.start_region_capture = [&windows, start = services.start_region_capture] {
    // Cleared before the capture starts, so a delayed hide still waiting ends instead of putting
    // away what the user asked for.
    windows.start_hidden().clear();
    if (start) start();
  };
  ports.spawn_open_window_thread = [&application](const std::string& label) {
    application.spawn_open_window_thread(label);
  };
  ports.hide_all_app_windows = [&windows] { windows.hide_all_app_windows(); };
  // A failure of the window walk leaves the windows as they are; nothing
  // more can be done about it at start.
  ports.hide_own_process_windows = [&windows] { (void)windows.native().hide_own_process_windows(); };
  ports.start_delayed_hide = [&application, &windows, &sleeper = services.sleeper] {
    // The thread holds references only, so the application, the window shell and the sleeper must
    // outlive it.
    application.spawn_window_thread([&application, &windows, &sleeper] {
      delayed_window_hide([&] { return windows.start_hidden().pending() && !application.quitting(); }, sleeper,
                          [&windows] { (void)windows.native().hide_own_process_windows(); });
    });
  };
  ports.open_windows_in_order = [&application](std::vector<std::string> labels) {
    application.spawn_open_windows_thread(std::move(labels));
  };
  ports.voice_startup_prompt = services.voice_startup_prompt;
  return ports;
}

}  // namespace velutrin::app
