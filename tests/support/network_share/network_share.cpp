#include "network_share/network_share.h"

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/path_text.h"

namespace velutrin::test_support {
namespace {

// Wine tells its programs where its prefix lies, as an NT path
// ("\??\Z:\home\me\.wine"); Windows sets no such variable.
std::optional<std::filesystem::path> wine_prefix_folder() {
#if defined(_WIN32)
  constexpr std::string_view nt_prefix = "\\??\\";
  const char* folder = std::getenv("WINECONFIGDIR");
  if (folder == nullptr) return std::nullopt;
  const std::string_view text(folder);
  if (!text.starts_with(nt_prefix) || text.size() == nt_prefix.size()) return std::nullopt;
  return path_from_utf8(text.substr(nt_prefix.size()));
#else
  return std::nullopt;
#endif
}

}  // namespace

std::optional<NetworkShare> NetworkShare::make() {
  const auto prefix = wine_prefix_folder();
  if (!prefix) return std::nullopt;
  std::random_device random;
  const std::string server = "velutrin-test-" + std::to_string(random()) + "-" + std::to_string(random());
  auto server_folder = *prefix / "dosdevices" / "unc" / server;
  std::error_code error;
  std::filesystem::create_directories(server_folder / "share", error);
  if (error) return std::nullopt;
  auto folder = server_folder / "share";
  return NetworkShare(path_from_utf8("\\\\" + server + "\\share"), std::move(folder), std::move(server_folder));
}

NetworkShare::NetworkShare(std::filesystem::path name, std::filesystem::path folder,
                           std::filesystem::path server_folder)
    : name_(std::move(name)), folder_(std::move(folder)), server_folder_(std::move(server_folder)) {}

NetworkShare::NetworkShare(NetworkShare&& other) noexcept
    : name_(std::move(other.name_)),
      folder_(std::move(other.folder_)),
      server_folder_(std::exchange(other.server_folder_, {})) {}

NetworkShare::~NetworkShare() {
  if (server_folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(server_folder_, ignored);
}

}  // namespace velutrin::test_support
