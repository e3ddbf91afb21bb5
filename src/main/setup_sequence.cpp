#include "main/setup_sequence.h"

#include "common/log.h"

namespace velutrin::app {
namespace {

template <class F>
void run_if(const F& step) {
  if (step) step();
}

// Workers whose failure to start leaves the program unable to do its work
// safely: the process ends.
Status start_required_worker(const ThreadStep& step, OwnedThreads& threads) {
  if (!step) return ok();
  auto started = step();
  if (!started) {
    log_line("failed to spawn thread: " + started.error());
    return fail("failed to spawn thread");
  }
  threads.keep(std::move(*started));
  return ok();
}

// The hook threads: set-up fails with the system's own error text.
Status start_hook_thread(const ThreadStep& step, OwnedThreads& threads) {
  if (!step) return ok();
  auto started = step();
  if (!started) return fail(started.error());
  threads.keep(std::move(*started));
  return ok();
}

}  // namespace

Result<StartupOutcome> setup_application(const SetupInputs& inputs, const SetupSteps& steps, OwnedThreads& threads) {
  // A quit asked before or during set-up (a later launch's --quit-app, the
  // session's end, a signal) ends it after the step under way: nothing is
  // started that the quit would only have to stop again.
  const auto quit_asked = [&steps] { return steps.quit_requested && steps.quit_requested(); };
  if (quit_asked()) return StartupOutcome::quit;
  if (steps.prepare_runtime_layout) {
    if (auto prepared = steps.prepare_runtime_layout(); !prepared) {
      log_line("failed to prepare runtime layout: " + prepared.error());
    }
  }
  if (quit_asked()) return StartupOutcome::quit;
  if (!inputs.core_mode) run_if(steps.start_page_engine);
  if (quit_asked()) return StartupOutcome::quit;
  const bool existed = steps.config_exists && steps.config_exists();
  if (!inputs.core_mode) run_if(steps.show_startup_indicator);
  if (quit_asked()) return StartupOutcome::quit;
  config::AppConfig settings = steps.load_app_config ? steps.load_app_config() : config::AppConfig{};
  if (quit_asked()) return StartupOutcome::quit;

  // A file that exists but cannot be read holds the user's choices all the
  // same: the program runs on the defaults, but carries none of them into
  // the system (start with Windows, accessibility shortcuts, touchpad). The
  // file written by the user's next save still holds those defaults, so each
  // stays as the system has it until the user saves it.
  const bool running_on_user_choices = !existed || !steps.settings_readable || steps.settings_readable();
  config::SystemSettingsChosen chosen = config::SystemSettingsChosen::none();
  if (!existed) {
    chosen = {};  // a first run: start with Windows is registered by default
  } else if (running_on_user_choices) {
    chosen = steps.system_settings_chosen ? steps.system_settings_chosen() : config::SystemSettingsChosen{};
  }
  if (existed && running_on_user_choices) {
    if (chosen.accessibility_shortcuts && steps.apply_accessibility_shortcut_policy) {
      if (auto applied = steps.apply_accessibility_shortcut_policy(settings); !applied) {
        log_line("failed to apply accessibility shortcut policy: " + applied.error());
      }
      if (quit_asked()) return StartupOutcome::quit;
    }
    if (steps.apply_app_config) {
      if (auto applied = steps.apply_app_config(settings); !applied) {
        log_line("failed to apply config on startup: " + applied.error());
      }
    }
  } else if (steps.publish_app_config) {
    // Nothing is saved and no system setting changes; the hooks and engines
    // still start from the record the program runs on, never from zeros.
    steps.publish_app_config(settings);
  }
  if (quit_asked()) return StartupOutcome::quit;

  if (chosen.launch_on_startup && steps.set_launch_on_startup) {
    (void)steps.set_launch_on_startup(settings.general.launch_on_windows_startup_enabled);
    if (quit_asked()) return StartupOutcome::quit;
  }
  run_if(steps.start_analytics_thread);
  if (quit_asked()) return StartupOutcome::quit;
  if (auto started = start_required_worker(steps.start_modifier_failsafe, threads); !started) return fail(started.error());
  if (quit_asked()) return StartupOutcome::quit;
  if (chosen.touchpad && settings.general.block_touchpad) {
    if (auto started = start_required_worker(steps.restore_touchpad_block, threads); !started) {
      return fail(started.error());
    }
    if (quit_asked()) return StartupOutcome::quit;
  }
  run_if(steps.load_autoswitch_dictionaries);
  if (quit_asked()) return StartupOutcome::quit;
  if (auto started = start_required_worker(steps.init_clipboard_manager, threads); !started) return fail(started.error());
  if (quit_asked()) return StartupOutcome::quit;
  run_if(steps.set_hook_monitor_app_handle);
  if (quit_asked()) return StartupOutcome::quit;
  if (auto started = start_required_worker(steps.init_voice_dictation, threads); !started) return fail(started.error());
  if (quit_asked()) return StartupOutcome::quit;
  run_if(steps.prepare_capture_indicator);
  if (quit_asked()) return StartupOutcome::quit;

  StartupOutcome outcome = StartupOutcome::carry_on;
  if (!inputs.core_mode) {
    run_if(steps.precreate_startup_indicator);
    if (quit_asked()) return StartupOutcome::quit;
    run_if(steps.precreate_screenshot_overlay);
    if (quit_asked()) return StartupOutcome::quit;
    run_if(steps.create_launcher_bridge_window);
    if (quit_asked()) return StartupOutcome::quit;
    if (existed) {
      if (steps.choose_startup_windows) outcome = steps.choose_startup_windows(settings);
    } else {
      // First run: the request waits until onboarding completes.
      run_if(steps.hide_all_app_windows);
      if (quit_asked()) return StartupOutcome::quit;
      if (steps.show_onboarding_window) {
        if (auto shown = steps.show_onboarding_window(); !shown) {
          log_line("failed to open onboarding window: " + shown.error());
        }
      }
    }
  } else if (steps.handle_startup_request) {
    outcome = steps.handle_startup_request();
  }
  // Quitting here means no hook, hotkey thread or tray icon ever existed.
  if (outcome == StartupOutcome::quit || quit_asked()) return StartupOutcome::quit;

  if (auto started = start_hook_thread(steps.start_keyboard_hook, threads); !started) return fail(started.error());
  if (quit_asked()) return StartupOutcome::quit;
  if (auto started = start_required_worker(steps.start_global_hotkey_thread, threads); !started) {
    return fail(started.error());
  }
  if (quit_asked()) return StartupOutcome::quit;
  if (auto started = start_hook_thread(steps.start_mouse_hook, threads); !started) return fail(started.error());
  if (quit_asked()) return StartupOutcome::quit;
  if (auto started = start_required_worker(steps.start_hook_watchdog, threads); !started) return fail(started.error());
  if (quit_asked()) return StartupOutcome::quit;
  run_if(steps.retitle_app_windows);
  if (quit_asked()) return StartupOutcome::quit;
  if (steps.create_tray_icon) {
    if (auto created = steps.create_tray_icon(); !created) return fail(created.error());
  }
  return outcome;
}

}  // namespace velutrin::app
