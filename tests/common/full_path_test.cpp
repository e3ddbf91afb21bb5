#include "common/full_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "common/path_text.h"
#include "common/utf.h"

namespace velutrin {
namespace {

struct RootCase {
  std::string text;
  std::optional<std::string> root;  // nothing: not a full path
};

// Windows' full paths: drives, network shares by name and the long forms,
// against the paths Windows reads from the current drive or folder.
const RootCase windows_cases[] = {
    {"C:\\Users\\You\\Pictures", "C:\\"},
    {"c:/Users/You", "c:/"},
    {"C:\\", "C:\\"},
    {"\\\\server\\share\\Shots\\shot.png", "\\\\server\\share\\"},
    {"\\\\server\\share", "\\\\server\\share"},
    {"//server/share/Shots", "//server/share/"},
    {"\\\\server/share\\Shots", "\\\\server/share\\"},
    {"\\\\Сервер\\Общая\\Снимки", "\\\\Сервер\\Общая\\"},
    {"\\\\?\\C:\\Users\\You\\shot.png", "\\\\?\\C:\\"},
    {"\\\\?\\UNC\\server\\share\\Shots", "\\\\?\\UNC\\server\\share\\"},
    {"\\\\?\\unc\\server\\share", "\\\\?\\unc\\server\\share"},
    {"\\\\.\\C:\\Shots", "\\\\.\\C:\\"},
    {"\\\\.\\UNC\\server\\share\\Shots", "\\\\.\\UNC\\server\\share\\"},
    {"", std::nullopt},
    {"Shots", std::nullopt},
    {"Shots\\shot.png", std::nullopt},
    {"\\Shots", std::nullopt},
    {"/Shots", std::nullopt},
    {"C:", std::nullopt},
    {"C:Shots", std::nullopt},
    {"1:\\Shots", std::nullopt},
    {"\\\\", std::nullopt},
    {"\\\\server", std::nullopt},
    {"\\\\server\\", std::nullopt},
    {"\\\\server\\\\share", std::nullopt},
    {"\\\\?\\", std::nullopt},
    {"\\\\?\\C:", std::nullopt},
    {"\\\\?\\C:/Shots", std::nullopt},  // taken as it is: "/" separates nothing there
    {"//?/C:/Shots", std::nullopt},
    {"\\\\?\\UNC\\server", std::nullopt},
    {"\\\\.\\pipe\\velutrin", std::nullopt},
    {"\\\\.\\PhysicalDrive0", std::nullopt},
};

TEST(FullPath, WindowsRootsAreDrivesSharesAndTheLongForms) {
  for (const auto& [text, root] : windows_cases) {
    SCOPED_TRACE(text);
    const std::u16string wide = utf8_to_utf16(text);
    const auto size = windows_full_path_root_size(wide);
    ASSERT_EQ(size.has_value(), root.has_value());
    if (size) {
      EXPECT_EQ(utf16_to_utf8(wide.substr(0, *size)), *root);
    }
    const auto bytes = windows_full_path_root_size(std::string_view(text));
    ASSERT_EQ(bytes.has_value(), root.has_value());
    if (bytes) {
      EXPECT_EQ(text.substr(0, *bytes), *root);
    }
  }
}

// The same rule is the one this system's paths follow: on Windows a network
// folder by name is as full as a drive, where std::filesystem (MinGW's) says
// it is relative.
TEST(FullPath, PathsOfThisSystemFollowItsRule) {
#if defined(_WIN32)
  const std::span<const RootCase> cases = windows_cases;
#else
  const RootCase posix_cases[] = {
      {"/home/me/Pictures", "/"},
      {"/", "/"},
      {"home/me", std::nullopt},
      {"", std::nullopt},
      {"C:\\Users\\You", std::nullopt},
      {"\\\\server\\share\\Shots", std::nullopt},
      {"~/Pictures", std::nullopt},
  };
  const std::span<const RootCase> cases = posix_cases;
#endif
  for (const auto& [text, root] : cases) {
    SCOPED_TRACE(text);
    const auto path = path_from_utf8(text);
    EXPECT_EQ(is_full_path(path), root.has_value());
    const auto found = full_path_root(path);
    ASSERT_EQ(found.has_value(), root.has_value());
    if (found) {
      EXPECT_EQ(path_to_utf8(*found), *root);
    }
  }
}

}  // namespace
}  // namespace velutrin
