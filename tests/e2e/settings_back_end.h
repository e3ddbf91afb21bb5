// The program's own settings path for the browser tests: the settings store
// on a scratch folder, the real apply step and its page commands, and the
// keyboard check. The apply step's ports for subsystems outside this host
// record what reached them, so a test can see that a switch flipped in a page
// arrived where the running program reads it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "commands/dispatcher.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "config/app_config.h"
#include "config/settings_store.h"
#include "platform/host.h"

namespace velutrin::testing {

class SettingsBackEnd {
 public:
  explicit SettingsBackEnd(platform::Host& host);
  ~SettingsBackEnd();
  SettingsBackEnd(const SettingsBackEnd&) = delete;
  SettingsBackEnd& operator=(const SettingsBackEnd&) = delete;

  // The settings and keyboard-check commands, and `e2e_applied_settings`.
  [[nodiscard]] Status add_commands(commands::Dispatcher& dispatcher);
  // The store, for other back-end parts that read the settings (the account token).
  [[nodiscard]] config::SettingsStore& store();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace velutrin::testing
