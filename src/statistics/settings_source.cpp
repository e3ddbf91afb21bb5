#include "statistics/settings_source.h"

#include "config/settings_access.h"

namespace velutrin::statistics {

StatisticsSettings load_statistics_settings() {
  const config::AppConfig config = config::load_app_config();
  return StatisticsSettings{config.general.api_token, config.general.ui_language};
}

StatisticsNeighbours default_statistics_neighbours() {
  StatisticsNeighbours neighbours;
  neighbours.load_settings = &load_statistics_settings;
  return neighbours;
}

}  // namespace velutrin::statistics
