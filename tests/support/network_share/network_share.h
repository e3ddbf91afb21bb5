// A network folder by name ("\\server\share") that a test can write into.
// Wine serves such a name from the folder dosdevices/unc/<server>/<share> of
// its prefix, so under Wine the share is a fresh folder there, under a server
// name of its own, removed with everything in it at the end.
// Elsewhere there is none: Linux has no such names, and a test on Windows
// cannot make a share.
#pragma once

#include <filesystem>
#include <optional>

namespace velutrin::test_support {

class NetworkShare {
 public:
  // Makes the share where the system lets a test have one.
  [[nodiscard]] static std::optional<NetworkShare> make();
  ~NetworkShare();
  NetworkShare(NetworkShare&& other) noexcept;
  NetworkShare& operator=(NetworkShare&&) = delete;
  NetworkShare(const NetworkShare&) = delete;
  NetworkShare& operator=(const NetworkShare&) = delete;

  // "\\<server>\share", as a program is given it.
  [[nodiscard]] const std::filesystem::path& name() const { return name_; }
  // The same folder by its drive path, to look at what was written.
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  NetworkShare(std::filesystem::path name, std::filesystem::path folder, std::filesystem::path server_folder);

  std::filesystem::path name_;
  std::filesystem::path folder_;
  std::filesystem::path server_folder_;  // removed at the end; empty once moved from
};

}  // namespace velutrin::test_support
