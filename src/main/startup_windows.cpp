#include "main/startup_windows.h"

namespace velutrin::app {

std::vector<StartupAction> choose_startup_actions(const StartupWindowInputs& inputs) {
  using K = StartupAction::Kind;
  std::vector<StartupAction> actions{{K::hide_onboarding, {}}};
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
  for (const auto& action : actions) {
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
      case K::show_main_window: call(ports.show_main_window); break;
      case K::show_settings_window: call(ports.show_settings_window); break;
      case K::voice_startup_prompt: call(ports.voice_startup_prompt); break;
    }
  }
  return StartupOutcome::carry_on;
}

}  // namespace velutrin::app
