// The process environment: environment variables, the path of the running
// executable and the user's known folders.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velutrin::platform {

// Per-user folders Windows keeps for every account.
enum class KnownFolder {
  local_app_data,    // FOLDERID_LocalAppData, %LOCALAPPDATA%
  roaming_app_data,  // FOLDERID_RoamingAppData, %APPDATA%
  profile,           // FOLDERID_Profile, %USERPROFILE%
  startup,           // FOLDERID_Startup: what starts at sign-in; Windows only
  pictures,          // FOLDERID_Pictures
};

class Environment {
 public:
  virtual ~Environment() = default;
  // GetEnvironmentVariableW: the value, an empty value when the variable is
  // set to nothing, nullopt when it is not set.
  [[nodiscard]] virtual std::optional<std::string> variable(std::string_view name) const = 0;
  // GetModuleFileNameW(nullptr): the full path of the running executable;
  // nullopt when it cannot be read.
  [[nodiscard]] virtual std::optional<std::filesystem::path> executable_path() const = 0;
  // The folder, nullopt when the system knows none.
  [[nodiscard]] virtual std::optional<std::filesystem::path> known_folder(KnownFolder folder) const = 0;
};

// The real process environment. It holds no state, so one object serves every
// thread.
[[nodiscard]] const Environment& system_environment();

}  // namespace velutrin::platform
