// Where an update may come from and where it may go: the download URL rules
// and the install-location rules, as tables.
#include <gtest/gtest.h>

#include <optional>

#include "common/path_text.h"

#include "updates/install_location.h"

namespace velutrin::updates {
namespace {

const std::vector<std::string> kMirrors{"mirror1.example", "mirror2.example"};

TEST(DownloadLocations, OnlyTheInstallerPathOverHttpsOnTheMirrorsIsAccepted) {
  struct Case {
    std::string url;
    std::vector<std::string> candidates;  // empty: refused
  };
  const std::vector<Case> cases{
      {"https://mirror1.example/download/file.php?id=7",
       {"https://mirror1.example/download/file.php?id=7", "https://mirror2.example/download/file.php?id=7"}},
      {"https://mirror2.example/download/file.php?id=7", {"https://mirror2.example/download/file.php?id=7"}},
      {"https://MIRROR1.Example/download/file.php",
       {"https://mirror1.example/download/file.php", "https://mirror2.example/download/file.php"}},
      {"https://mirror2.example:443/download/file.php?a=b&c=d",
       {"https://mirror2.example/download/file.php?a=b&c=d"}},
      {"http://mirror1.example/download/file.php", {}},
      {"https://mirror1.example:8443/download/file.php", {}},
      {"https://user@mirror1.example/download/file.php", {}},
      {"https://user:secret@mirror1.example/download/file.php", {}},
      {"https://mirror1.example@evil.example/download/file.php", {}},
      {"https://evil.example/download/file.php", {}},
      {"https://mirror1.example.evil.example/download/file.php", {}},
      {"https://mirror1.example/download/file.php/", {}},
      {"https://mirror1.example/download/other.php", {}},
      {"https://mirror1.example:/download/file.php", {}},
      {"mirror1.example/download/file.php", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto candidates = mirror_download_urls(c.url, kMirrors);
    if (c.candidates.empty()) {
      ASSERT_FALSE(candidates.has_value());
      EXPECT_EQ(candidates.error(), "Untrusted update download location");
    } else {
      ASSERT_TRUE(candidates.has_value()) << candidates.error();
      EXPECT_EQ(*candidates, c.candidates);
    }
  }
}

#ifdef _WIN32
const std::string kRoot = "C:\\";
const std::string kSep = "\\";
#else
const std::string kRoot = "/";
const std::string kSep = "/";
#endif

TEST(InstallLocation, TheProgramMayOnlyUpdateItselfInItsOwnDataFolder) {
  const std::string app = kRoot + "Users" + kSep + "ann" + kSep + "Velutrin";
  struct Case {
    std::string executable;
    std::string runtime_dir;
    bool accepted;
  };
  const std::vector<Case> cases{
      {app + kSep + "velutrin.exe", app, true},
      {app + kSep + "Velutrin.EXE", app, true},
      {app + kSep + "velutrin.exe", app + kSep, true},
      {app + kSep + "velutrin.exe", app + kSep + "." + kSep, true},
      {app + kSep + "velutrin.exe", kRoot + "Users" + kSep + "ann" + kSep + "Other", false},
      {app + kSep + "velutrin-portable.exe", app, false},
      {app + kSep + "velutrin.exe.bak", app, false},
      {kRoot + "velutrin.exe", kRoot, false},
      {"Velutrin" + kSep + "velutrin.exe", "Velutrin", false},
      {"velutrin.exe", "", false},
      {kRoot + "Users" + kSep + "a\"b" + kSep + "velutrin.exe", kRoot + "Users" + kSep + "a\"b", false},
      {kRoot + "Users" + kSep + "a\nb" + kSep + "velutrin.exe", kRoot + "Users" + kSep + "a\nb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable + " in " + c.runtime_dir);
    const auto folder = check_install_location(c.executable, c.runtime_dir, "velutrin.exe");
    if (c.accepted) {
      ASSERT_TRUE(folder.has_value());
      EXPECT_EQ(*folder, std::filesystem::path(app));
    } else {
      ASSERT_FALSE(folder.has_value());
      EXPECT_EQ(folder.error(), "unsafe_location");
    }
  }
}

#ifdef _WIN32
// A program kept in a network folder by name updates there as one on a
// drive does; the share itself is a root like a drive's.
TEST(InstallLocation, ANetworkFolderByNameIsAFolderLikeAnyOther) {
  struct Case {
    std::string executable;
    std::string runtime_dir;
    std::optional<std::string> folder;
  };
  const std::vector<Case> cases{
      {"\\\\server\\share\\Apps\\Velutrin\\velutrin.exe", "\\\\server\\share\\Apps\\Velutrin",
       "\\\\server\\share\\Apps\\Velutrin"},
      {"\\\\?\\C:\\Velutrin\\velutrin.exe", "\\\\?\\C:\\Velutrin", "\\\\?\\C:\\Velutrin"},
      {"\\\\server\\share\\velutrin.exe", "\\\\server\\share", std::nullopt},
      {"\\\\server\\share\\Apps\\velutrin.exe", "\\\\server\\share\\Other", std::nullopt},
      {"\\\\Apps\\velutrin.exe", "\\\\Apps", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable + " in " + c.runtime_dir);
    const auto folder = check_install_location(c.executable, c.runtime_dir, "velutrin.exe");
    ASSERT_EQ(folder.has_value(), c.folder.has_value()) << (folder ? path_to_utf8(*folder) : folder.error());
    if (c.folder) {
      EXPECT_EQ(path_to_utf8(*folder), *c.folder);
    }
  }
}
#endif

}  // namespace
}  // namespace velutrin::updates
