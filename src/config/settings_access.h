// The settings operations as free functions, for code that every thread
// reaches without wiring (the engine's word commit, commands, single-member
// editors). They forward to the SettingsStore the composition root installs.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"
#include "common/strict_json.h"
#include "config/app_config.h"
#include "config/settings_store.h"

namespace velutrin::config {

// Installs `store` for the free functions while it lives; the previous one
// (usually none) comes back at its end.
class SettingsStoreInstallation {
 public:
  explicit SettingsStoreInstallation(SettingsStore& store);
  ~SettingsStoreInstallation();
  SettingsStoreInstallation(const SettingsStoreInstallation&) = delete;
  SettingsStoreInstallation& operator=(const SettingsStoreInstallation&) = delete;

 private:
  SettingsStore* previous_;
};

// SettingsStore::load(). Before a store is installed: the normalised
// defaults with English as the language.
[[nodiscard]] AppConfig load_app_config();
// SettingsStore::save(); fails while no store is installed.
[[nodiscard]] Status save_app_config(const AppConfig& config);
// SettingsStore::update(): load, change, save under the writers' lock.
[[nodiscard]] Status update_app_config(const std::function<Status(AppConfig& config)>& change);
// SettingsStore::exists(); false while no store is installed.
[[nodiscard]] bool config_exists();
// SettingsStore::system_ui_language(); "en" while no store is installed.
[[nodiscard]] std::string get_system_ui_language();
// SettingsStore::decode_app_config_arg().
[[nodiscard]] Result<AppConfig> decode_app_config_arg(const Json& arguments);

}  // namespace velutrin::config
