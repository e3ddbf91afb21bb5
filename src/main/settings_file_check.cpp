#include "main/settings_file_check.h"

namespace velutrin::app {

// The store's own read, so the check and every load agree on what counts as
// readable (the size cap, a FIFO, an undecodable text).
bool settings_file_readable(const config::SettingsStore& store) { return store.existing_file_readable(); }

void add_settings_steps(SetupSteps& steps, config::SettingsStore& store, SettingsApplier& applier) {
  steps.config_exists = [&store] { return store.exists(); };
  steps.load_app_config = [&store] { return store.load(); };
  steps.settings_readable = [&store] { return settings_file_readable(store); };
  steps.system_settings_chosen = [&store] { return store.system_settings_chosen(); };
  steps.apply_app_config = [&applier](config::AppConfig& record) { return applier.apply(record); };
  steps.publish_app_config = [&applier](const config::AppConfig& record) { applier.publish(record); };
}

}  // namespace velutrin::app
