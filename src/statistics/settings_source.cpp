/*
 * Supplies the statistics worker with the two settings it uses, the API token and the interface
 * language, and with the local data folder.
 */
#include "statistics/settings_source.h"

namespace velutrin::statistics {

StatisticsSettings load_statistics_settings(const config::SettingsReader& settings) {
  const config::AppConfig config = settings.load();
  return StatisticsSettings{config.general.api_token, config.general.ui_language};
}

std::optional<std::string> local_app_data_from(const platform::Environment& environment) {
  return environment.variable("LOCALAPPDATA");
}

StatisticsNeighbours default_statistics_neighbours(const config::SettingsReader& settings) {
  StatisticsNeighbours neighbours;
  // Captures the reader by reference, so each call loads the settings again.
  neighbours.load_settings = [&settings] { return load_statistics_settings(settings); };
  return neighbours;
}

}  // namespace velutrin::statistics
