#include "statistics/settings_source.h"

#include "config/settings_access.h"
#include "platform/environment.h"

namespace velutrin::statistics {

StatisticsSettings load_statistics_settings() {
  const config::AppConfig config = config::load_app_config();
  return StatisticsSettings{config.general.api_token, config.general.ui_language};
}

std::optional<std::string> local_app_data_from_environment() {
  return platform::system_environment().variable("LOCALAPPDATA");
}

StatisticsNeighbours default_statistics_neighbours() {
  StatisticsNeighbours neighbours;
  neighbours.load_settings = &load_statistics_settings;
  return neighbours;
}

}  // namespace velutrin::statistics
