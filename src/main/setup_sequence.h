// Assembling the running program, once, on the UI thread before the event
// loop serves anything else. The order is the point: settings are published
// before any hook thread exists, the start-up windows are chosen before the
// hooks start, the hotkey thread follows the keyboard hook, the watchdog
// follows both hook threads, and the tray icon comes last.
//
// Every step is a function the composition root fills in. A step left empty
// belongs to a subsystem this build does not have yet and is skipped.
#pragma once

#include <cstdint>
#include <functional>

#include "common/result.h"
#include "config/app_config.h"
#include "config/system_settings_chosen.h"
#include "main/owned_threads.h"

namespace velutrin::app {

// What a window choice at start-up left the program to do.
enum class StartupOutcome : std::uint8_t { carry_on, quit };

using ThreadStep = std::function<Result<OwnedThread>()>;

struct SetupSteps {
  std::function<Status()> prepare_runtime_layout;
  std::function<bool()> config_exists;
  // Starts the page engine's processes while the rest of set-up runs, so the
  // first window the user sees does not wait for them.
  std::function<void()> start_page_engine;
  std::function<void()> show_startup_indicator;
  std::function<config::AppConfig()> load_app_config;
  // Whether the settings file that exists can be read and decoded. One that
  // cannot is left as it is: the program runs on the defaults in memory until
  // the user saves a change.
  std::function<bool()> settings_readable;
  // Which system settings (start with Windows, accessibility shortcuts,
  // touchpad) hold the user's own choice; one that does not is left as the
  // system has it. Left empty: all of them.
  std::function<config::SystemSettingsChosen()> system_settings_chosen;
  std::function<Status(config::AppConfig&)> apply_accessibility_shortcut_policy;
  // The full apply step: system changes, publication, save, notices.
  std::function<Status(config::AppConfig&)> apply_app_config;
  // Publication only (hooks, engine, hotkey state), nothing saved or changed
  // in the system: a first run and an unreadable file run on these values.
  std::function<void(const config::AppConfig&)> publish_app_config;
  std::function<Status(bool enabled)> set_launch_on_startup;
  std::function<void()> start_analytics_thread;
  ThreadStep start_modifier_failsafe;
  ThreadStep restore_touchpad_block;
  std::function<void()> load_autoswitch_dictionaries;
  ThreadStep init_clipboard_manager;
  std::function<void()> set_hook_monitor_app_handle;
  ThreadStep init_voice_dictation;
  std::function<void()> prepare_capture_indicator;
  std::function<void()> precreate_startup_indicator;
  std::function<void()> precreate_screenshot_overlay;
  std::function<void()> create_launcher_bridge_window;
  std::function<StartupOutcome(const config::AppConfig&)> choose_startup_windows;
  // Hides the program's windows and every other top-level window of the
  // process.
  std::function<void()> hide_all_app_windows;
  std::function<Status()> show_onboarding_window;
  // Core mode: the command-line request, carried out without start-up windows.
  std::function<StartupOutcome()> handle_startup_request;
  ThreadStep start_keyboard_hook;
  ThreadStep start_global_hotkey_thread;
  ThreadStep start_mouse_hook;
  ThreadStep start_hook_watchdog;
  std::function<void()> retitle_app_windows;
  std::function<Status()> create_tray_icon;
  // Whether a quit has been asked for, from any thread: set-up then ends
  // after the step under way, and the program quits with what it has.
  std::function<bool()> quit_requested;
};

struct SetupInputs {
  bool core_mode{false};
};

// Runs the steps. An error ends the process with the fatal exit code; the
// threads started so far are in `threads`, which the caller stops. `quit`:
// a start-up request asked the program to end before any hook started, or a
// quit was asked for while set-up ran and it stopped there.
[[nodiscard]] Result<StartupOutcome> setup_application(const SetupInputs& inputs, const SetupSteps& steps,
                                                       OwnedThreads& threads);

}  // namespace velutrin::app
