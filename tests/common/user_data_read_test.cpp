// Reading a file of the user's data: only a regular file, never waiting,
// never more than the caller's cap.
#include "platform/user_data_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "scratch_folder.h"

namespace velutrin::platform {
namespace {

TEST(UserDataRead, TheCapIsInclusiveAndALargerFileIsAnError) {
  const testing::ScratchFolder folder;
  const auto path = folder / "data.json";
  std::ofstream(path, std::ios::binary) << "0123456789";
  EXPECT_EQ(read_user_data_file(path, 10).value_or("<error>"), "0123456789");
  const auto over = read_user_data_file(path, 9);
  ASSERT_FALSE(over.has_value());
  EXPECT_NE(over.error().find("larger than 9 bytes"), std::string::npos) << over.error();
  EXPECT_EQ(over.error().find("0123"), std::string::npos) << "no content in the error";
  EXPECT_TRUE(require_regular_file(path).has_value());
}

TEST(UserDataRead, AnythingButARegularFileIsRefusedAtOnce) {
  const testing::ScratchFolder folder;
  std::filesystem::create_directories(folder / "folder");
  const std::vector<std::string> names = {"missing", "folder"};
  for (const auto& name : names) {
    EXPECT_FALSE(read_user_data_file(folder / name, 1024).has_value()) << name;
    EXPECT_FALSE(require_regular_file(folder / name).has_value()) << name;
  }
#ifndef _WIN32
  // A FIFO would block the open until a writer comes; an endless device
  // would be read until memory runs out.
  ASSERT_EQ(std::system(("mkfifo '" + (folder / "fifo").string() + "'").c_str()), 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero");
  for (const char* name : {"fifo", "zero"}) {
    const auto read = read_user_data_file(folder / name, 1U << 30U);
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_NE(read.error().find("not a regular file"), std::string::npos) << read.error();
    EXPECT_FALSE(require_regular_file(folder / name).has_value()) << name;
  }
#endif
}

}  // namespace
}  // namespace velutrin::platform
