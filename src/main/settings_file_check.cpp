#include "main/settings_file_check.h"

#include "common/file_read.h"
#include "config/config_reader.h"

namespace velutrin::app {

bool settings_file_readable(const config::SettingsStore& store) {
  const auto text = read_file(store.settings_path());
  return text && config::parse_app_config(*text, store.default_config()).has_value();
}

}  // namespace velutrin::app
