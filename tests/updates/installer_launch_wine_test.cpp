// Starting a file through the shell, as the update install starts its
// installer, on the Windows build under Wine.
#include <gtest/gtest.h>

#include "platform/shell_open.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::platform {
namespace {

TEST(ShellOpen, StartsAProgramWithItsParametersWithoutWaiting) {
  const auto opened = shell_open("C:\\windows\\system32\\cmd.exe", "/c exit 0");
  EXPECT_TRUE(opened.has_value()) << opened.error();
}

TEST(ShellOpen, AMissingInstallerIsAFailureWithTheSystemsCode) {
  const test_support::TempFolder folder;
  const auto opened = shell_open(folder.path() / "Velutrin-update.exe", "/P /R /UPDATE /D=C:\\Velutrin");
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(opened.error().find("(error "), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace velutrin::platform
