// The program's tray icon: created last at set-up, its menu rebuilt from the
// settings file whenever what it shows changes (a setting it shows, a chord
// registered or found taken), its clicks handed on without waiting on the UI
// thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "config/app_config.h"
#include "platform/tray.h"
#include "shell/tray_menu.h"

namespace velutrin::shell {

// A function left empty belongs to a subsystem this build does not have yet.
struct TrayPorts {
  std::function<config::AppConfig()> load_settings;
  // Starts the program's executable with one argument, without waiting; the
  // running instance receives it as a later launch.
  std::function<Status(const std::string& argument)> launch_ui_executable;
  std::function<void()> quit_application;
  // The Website entry: the site's address, and the system's browser that
  // opens it (a failure is not shown; the user sees nothing happen).
  std::string website;
  std::function<Status(const std::string& address)> open_in_browser;
  // Starts the touchpad toggle on a short-lived thread; `done` runs on the UI
  // thread when it has ended.
  std::function<void(std::function<void()> done)> toggle_touchpad;
  std::function<void(const std::string& label)> spawn_open_window_thread;
  // Which shortcuts the menu may name (see build_tray_menu), with what the
  // hotkey thread last found of them, read at every build.
  TrayShortcuts shortcuts{};
  std::function<input::ServedShortcuts()> served_shortcuts;
  // The system's own settings the menu may offer.
  platform::ServedSystemSettings served_system{};
};

class TrayIcon {
 public:
  TrayIcon(platform::Tray& tray, platform::TrayImage image, TrayPorts ports);

  Status create();
  Status refresh_tray_menu();
  void on_menu_event(const std::string& entry_id);
  void on_icon_event(const platform::TrayIconEvent& event);

 private:
  [[nodiscard]] input::ServedShortcuts served_shortcuts() const;
  [[nodiscard]] platform::TrayMenu menu(const input::ServedShortcuts& served) const;

  platform::Tray& tray_;
  platform::TrayImage image_;
  TrayPorts ports_;
  std::atomic<bool> touchpad_toggle_running_{false};
};

}  // namespace velutrin::shell
