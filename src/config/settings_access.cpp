/*
 * Keeps one process-wide pointer to the installed settings store and forwards each free function
 * to it. An installation object sets the pointer and puts the earlier one back when it ends;
 * without a store, reads answer from English defaults and changes fail.
 */
#include "config/settings_access.h"

#include <atomic>

#include "config/defaults.h"
#include "config/normalize.h"

namespace velutrin::config {
namespace {

constexpr const char* kFallbackLanguage = "en";

std::atomic<SettingsStore*>& installed_store() {
  static std::atomic<SettingsStore*> store{nullptr};
  return store;
}

}  // namespace

// The exchange swaps and remembers the old pointer in one atomic step. Nested installations must
// end in reverse order, since each end writes back what it remembered. The pointer does not own
// the store, which must outlive every call made through it.
SettingsStoreInstallation::SettingsStoreInstallation(SettingsStore& store)
    : previous_(installed_store().exchange(&store)) {}

SettingsStoreInstallation::~SettingsStoreInstallation() { installed_store().store(previous_); }

AppConfig load_app_config() {
  // One load serves both the null test and the call.
  if (SettingsStore* store = installed_store().load()) return store->load();
  AppConfig config = default_app_config(kFallbackLanguage);
  normalize_app_config(config);
  return config;
}

Status save_app_config(const AppConfig& config) {
  if (SettingsStore* store = installed_store().load()) return store->save(config);
  return fail("the settings are not available yet");
}

Status update_app_config(const std::function<Status(AppConfig& config)>& change) {
  // Without a store, `change` is never run.
  if (SettingsStore* store = installed_store().load()) return store->update(change);
  return fail("the settings are not available yet");
}

bool config_exists() {
  SettingsStore* store = installed_store().load();
  return store != nullptr && store->exists();
}

std::string get_system_ui_language() {
  if (SettingsStore* store = installed_store().load()) return store->system_ui_language();
  return kFallbackLanguage;
}

Result<AppConfig> decode_app_config_arg(const Json& arguments) {
  if (SettingsStore* store = installed_store().load()) return store->decode_app_config_arg(arguments);
  return decode_app_config_arg(arguments, default_app_config(kFallbackLanguage));
}

}  // namespace velutrin::config
