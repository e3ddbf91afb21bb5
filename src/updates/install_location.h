// Where an update may be downloaded from and where it may be installed to.
// Both are refused unless they are exactly what the maker's installer and
// mirrors use, so a tampered index cannot point the download elsewhere and a
// copy run from a foreign folder cannot be overwritten by the installer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velutrin::updates {

inline constexpr std::string_view kUnsafeLocation = "unsafe_location";
inline constexpr std::string_view kUntrustedDownload = "Untrusted update download location";
inline constexpr std::string_view kInstallerPath = "/download/file.php";

// The pieces of an absolute URL, as far as the update rules need them.
struct ParsedUrl {
  std::string scheme;     // lower case
  bool has_user_info{false};
  std::string host;       // lower case
  std::string port;       // empty when absent or the scheme's default
  std::string path;
  std::string query;      // without the '?', empty when absent
};

[[nodiscard]] Result<ParsedUrl> parse_url(std::string_view url);

// The download candidates for an index entry's URL: the URL itself and, when
// it is on mirror 1, the same path and query on mirror 2.
[[nodiscard]] Result<std::vector<std::string>> mirror_download_urls(std::string_view url,
                                                                    const std::vector<std::string>& mirror_hosts);

// The install folder: the executable's folder, accepted only when the file is
// `executable_name` (ASCII case ignored), the folder is a full path and not
// a root (a drive's, or a network share by name), holds no CR, LF or '"' (it
// goes unquoted on the installer's command line) and is the runtime folder.
[[nodiscard]] Result<std::filesystem::path> check_install_location(const std::filesystem::path& executable,
                                                                   const std::filesystem::path& runtime_dir,
                                                                   std::string_view executable_name);

}  // namespace velutrin::updates
