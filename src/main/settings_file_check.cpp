#include "main/settings_file_check.h"

#include "config/config_reader.h"
#include "platform/user_data_files.h"

namespace velutrin::app {

bool settings_file_readable(const config::SettingsStore& store) {
  const auto text = platform::read_user_data_file(store.settings_path(), config::kSettingsFileMaxBytes);
  return text && config::parse_app_config(*text, store.default_config()).has_value();
}

}  // namespace velutrin::app
