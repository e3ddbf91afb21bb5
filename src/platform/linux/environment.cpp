#include "platform/environment.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace velutrin::platform {
namespace {

std::optional<std::filesystem::path> non_empty_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// The XDG folder named by `variable` when it holds an absolute path,
// otherwise `fallback` under the home folder.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback) {
  if (auto value = non_empty_variable(variable); value && value->is_absolute()) return value;
  const auto home = non_empty_variable("HOME");
  if (!home) return std::nullopt;
  return *home / fallback;
}

// The user's pictures folder as the desktop names it: XDG_PICTURES_DIR in
// the config home's user-dirs.dirs ("$HOME/..." or an absolute path), else
// Pictures in the home folder. A line naming the home folder itself means
// the user has none, as the desktop reads it.
std::optional<std::filesystem::path> pictures_folder() {
  const auto home = non_empty_variable("HOME");
  const auto config = xdg_folder("XDG_CONFIG_HOME", ".config");
  if (config) {
    std::ifstream dirs(*config / "user-dirs.dirs");
    constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
    constexpr std::string_view home_prefix = "$HOME";
    for (std::string line; std::getline(dirs, line);) {
      if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      std::filesystem::path folder;
      if (value.starts_with(home_prefix) && (value.size() == home_prefix.size() || value[home_prefix.size()] == '/')) {
        if (!home) continue;
        const std::string rest = value.substr(home_prefix.size());
        if (rest.find_first_not_of('/') == std::string::npos) continue;
        folder = *home / rest.substr(rest.find_first_not_of('/'));
      } else if (value.starts_with('/') && value.find_first_not_of('/') != std::string::npos) {
        folder = value;
      } else {
        continue;
      }
      return folder;
    }
  }
  if (!home) return std::nullopt;
  return *home / "Pictures";
}

// Linux has no known folders; the XDG base directories stand in for them:
// local application data is the data home, roaming application data the
// config home, the profile the home folder and the pictures the desktop's
// pictures folder.
class LinuxEnvironment final : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) const override {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::optional<std::filesystem::path> executable_path() const override {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
  }

  std::optional<std::filesystem::path> known_folder(KnownFolder folder) const override {
    switch (folder) {
      case KnownFolder::local_app_data:
        return xdg_folder("XDG_DATA_HOME", ".local/share");
      case KnownFolder::roaming_app_data:
        return xdg_folder("XDG_CONFIG_HOME", ".config");
      case KnownFolder::profile:
        return non_empty_variable("HOME");
      case KnownFolder::startup:
        return std::nullopt;  // the desktop's autostart folder holds other files
      case KnownFolder::pictures:
        return pictures_folder();
    }
    return std::nullopt;
  }
};

}  // namespace

const Environment& system_environment() {
  static const LinuxEnvironment environment;
  return environment;
}

}  // namespace velutrin::platform
