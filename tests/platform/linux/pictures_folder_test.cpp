// The user's pictures folder as the desktop names it, read from a home and
// config folder of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/environment.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::platform {
namespace {

class PicturesFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_home_ = read("HOME");
    saved_config_ = read("XDG_CONFIG_HOME");
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    std::filesystem::create_directories(folder.path() / "config");
  }
  void TearDown() override {
    restore("HOME", saved_home_);
    restore("XDG_CONFIG_HOME", saved_config_);
  }

  std::filesystem::path home() const { return folder.path() / "home"; }
  void write_user_dirs(const std::string& text) const { std::ofstream(folder.path() / "config" / "user-dirs.dirs") << text; }

  static std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  test_support::TempFolder folder;

 private:
  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_config_;
};

TEST_F(PicturesFolderTest, TheDesktopsPicturesFolderElsePicturesInTheHome) {
  struct Case {
    std::string user_dirs;  // none written when empty
    std::filesystem::path expected;
  };
  const std::vector<Case> cases{
      {"", home() / "Pictures"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       home() / "Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/photos/ann\"\n", "/srv/photos/ann"},
      // The home itself means no pictures folder of its own; what is not a
      // path the desktop would read is passed over.
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", home() / "Pictures"},
      {"XDG_PICTURES_DIR=\"relative/pictures\"\n", home() / "Pictures"},
      {"XDG_PICTURES_DIR=\"$HOMEWORK/pictures\"\n", home() / "Pictures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_dirs);
    std::filesystem::remove(folder.path() / "config" / "user-dirs.dirs");
    if (!c.user_dirs.empty()) write_user_dirs(c.user_dirs);
    EXPECT_EQ(system_environment().known_folder(KnownFolder::pictures), std::optional(c.expected));
  }
}

}  // namespace
}  // namespace velutrin::platform
