// Ways a settings file can exist and still not be readable as one, each as a
// shell command that plants it at the path: too large, a FIFO, a link to an
// endless device. Linux tests share them.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/settings_store.h"

namespace velutrin::config::testing {

// Pairs of (what it is, the command that plants it at `settings`).
inline std::vector<std::pair<std::string, std::string>> unreadable_settings_plants(
    const std::filesystem::path& settings) {
  const std::string at = "'" + settings.string() + "'";
  return {
      {"too large", "printf '{' > " + at + " && truncate -s " + std::to_string(kSettingsFileMaxBytes + 1) + " " + at},
      {"a FIFO", "mkfifo " + at},
      {"a link to /dev/zero", "ln -s /dev/zero " + at},
  };
}

}  // namespace velutrin::config::testing
