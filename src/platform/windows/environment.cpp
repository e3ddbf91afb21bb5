/*
 * Answers questions about the process's surroundings: environment variables, the path of its own
 * executable and the user's folders. The two string queries grow their buffer until the answer
 * fits. Folders come from the shell first, and for some of them variable() supplies a fallback.
 * The object holds no state, so a single constant instance serves the whole program.
 */
#include "platform/environment.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

std::optional<std::filesystem::path> known_folder_path(const KNOWNFOLDERID& id) {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  std::optional<std::filesystem::path> path;
  if (SUCCEEDED(result) && raw != nullptr && *raw != L'\0') path = std::filesystem::path(std::wstring(raw));
  // The shell's buffer has to be freed after a failure too, and a null pointer is fine here. The
  // path above already has its own copy.
  CoTaskMemFree(raw);
  return path;
}

class Win32Environment final : public Environment {
 public:
  // Tells a variable that is not set (nullopt) from one that is set but empty (an empty string).
  std::optional<std::string> variable(std::string_view name) const override {
    const std::wstring wide_name = windows::to_wide(name);
    std::wstring value(64, L'\0');
    for (;;) {
      // A length of 0 means either missing or empty, and a successful call need not reset the last
      // error. Without this line an old ERROR_ENVVAR_NOT_FOUND could make an empty variable look
      // missing.
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      // A length that fits leaves out the terminating zero, one that does not includes it. A value
      // of 64 characters first returns 65, and the second round returns 64 in a buffer of 65. The
      // loop also copes with a value that grows between the calls.
      if (length < value.size()) {
        value.resize(length);
        return windows::from_wide(value);
      }
      value.resize(length);  // too small: `length` is the size needed
    }
  }

  std::optional<std::filesystem::path> executable_path() const override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return std::nullopt;
      // A path that does not fit is cut off and the length equals the buffer size, so equality
      // means another round. The buffer doubles from 260 up to 33280 characters, then the search
      // gives up.
      if (length < path.size()) {
        path.resize(length);
        return std::filesystem::path(path);
      }
      if (path.size() >= 32768) return std::nullopt;
      path.resize(path.size() * 2);
    }
  }

  std::optional<std::filesystem::path> known_folder(KnownFolder folder) const override {
    const KNOWNFOLDERID* id = nullptr;
    const char* variable_name = nullptr;
    switch (folder) {
      case KnownFolder::local_app_data:
        id = &FOLDERID_LocalAppData;
        variable_name = "LOCALAPPDATA";
        break;
      case KnownFolder::roaming_app_data:
        id = &FOLDERID_RoamingAppData;
        variable_name = "APPDATA";
        break;
      case KnownFolder::profile:
        id = &FOLDERID_Profile;
        variable_name = "USERPROFILE";
        break;
      case KnownFolder::startup:
        // Redirected profiles move it away from %APPDATA%: only the shell knows.
        return known_folder_path(FOLDERID_Startup);
      case KnownFolder::pictures:
        return known_folder_path(FOLDERID_Pictures);
    }
    // Reached with a null id if `folder` holds none of the values above.
    if (id == nullptr) return std::nullopt;
    if (auto path = known_folder_path(*id)) return path;
    // The shell cannot answer in some service and test sessions; the
    // environment of the user's logon names the same folders.
    const auto value = variable(variable_name);
    if (!value || value->empty()) return std::nullopt;
    return std::filesystem::path(windows::to_wide(*value));
  }
};

}  // namespace

const Environment& system_environment() {
  // Built on first use, which C++ makes thread-safe, and alive until the program exits, so callers
  // may keep the reference.
  static const Win32Environment environment;
  return environment;
}

}  // namespace velutrin::platform
