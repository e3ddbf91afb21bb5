// The program's own settings path for the browser tests: the settings store
// on a scratch folder, the real apply step and its page commands, and the
// keyboard check. The apply step's ports for subsystems outside this host
// record what reached them, so a test can see that a switch flipped in a page
// arrived where the running program reads it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "commands/dispatcher.h"
#include "commands/keyboard_assistance.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "config/app_config.h"
#include "config/settings_store.h"
#include "main/global_hotkey_state.h"
#include "main/settings_apply.h"
#include "platform/host.h"
#include "platform/served_system_settings.h"

namespace velutrin::testing {

class SettingsBackEnd {
 public:
  explicit SettingsBackEnd(platform::Host& host);
  ~SettingsBackEnd();
  SettingsBackEnd(const SettingsBackEnd&) = delete;
  SettingsBackEnd& operator=(const SettingsBackEnd&) = delete;

  // The settings and keyboard-check commands, and `e2e_applied_settings`.
  [[nodiscard]] Status add_commands(commands::Dispatcher& dispatcher);
  // For running parts built on this settings path: its store, the hotkeys it
  // publishes and the scratch folder the program's files go to.
  [[nodiscard]] config::SettingsStore& store();
  [[nodiscard]] app::PublishedHotkeys& hotkeys();
  [[nodiscard]] const std::filesystem::path& runtime_folder() const;
  // Lets running parts serve their share of the apply step, and publishes
  // the stored record to them. Called before any page can call.
  void extend_apply_ports(const std::function<void(app::ApplyPorts&)>& extend);
  // Lets running parts answer the keyboard check in place of the stand-in
  // answers ("installed, healthy, nothing running"). Called before
  // add_commands.
  void use_keyboard_assistance(std::function<void(commands::KeyboardAssistancePorts&)> fill);
  // Which of the system's own settings the back end says it changes. The
  // apply step here switches the simulated session's touchpad, so by
  // default both are served, as on Windows; a test of the Linux program
  // gives Linux's answer. Called before add_commands.
  void serve_system_settings(platform::ServedSystemSettings served);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace velutrin::testing
