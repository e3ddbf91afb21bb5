// The atomic replace of the system the tests run on (Linux here, Windows
// under Wine in the Windows build).
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include "common/file_read.h"
#include "scratch_folder.h"

namespace velutrin::platform {
namespace {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplace, CreatesThenReplacesLeavingNoTemporaryFile) {
  const testing::ScratchFolder folder;
  const auto path = folder / "Velutrin.ini";
  ASSERT_TRUE(write_file_atomically(path, "first").has_value());
  EXPECT_EQ(read_file(path).value_or(""), "first");

  std::string binary("a\r\n\0b", 5);
  ASSERT_TRUE(write_file_atomically(path, binary).has_value());
  EXPECT_EQ(read_file(path).value_or(""), binary);

  ASSERT_TRUE(write_file_atomically(path, "").has_value());
  EXPECT_EQ(read_file(path).value_or("<error>"), "");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"Velutrin.ini"});
}

TEST(FileReplace, FailureKeepsWhatIsThereAndCleansUp) {
  const testing::ScratchFolder folder;
  // A folder where the file should be: the rename fails, the folder stays.
  std::filesystem::create_directory(folder / "Velutrin.ini");
  const auto over_folder = write_file_atomically(folder / "Velutrin.ini", "data");
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_NE(over_folder.error().find("Velutrin.ini"), std::string::npos) << over_folder.error();
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Velutrin.ini"));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"Velutrin.ini"});

  // A missing folder: nothing is created.
  EXPECT_FALSE(write_file_atomically(folder / "missing" / "file.json", "data").has_value());
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// The pages say a failed write in the reader's language by its form: the
// step in the program's words, the file, ": ", then the system's reason.
TEST(FileReplace, AFailureNamesTheStepTheFileAndTheSystemsReason) {
  const testing::ScratchFolder folder;
  const auto path = folder / "missing" / "ru_user.txt";
  const auto failed = write_file_atomically(path, "data");
  ASSERT_FALSE(failed.has_value());
  const std::string prefix = "cannot create a file next to " + path.string() + ": ";
  EXPECT_TRUE(failed.error().starts_with(prefix)) << failed.error();
  const std::string reason = failed.error().substr(std::min(prefix.size(), failed.error().size()));
  EXPECT_FALSE(reason.empty()) << failed.error();
  EXPECT_EQ(reason.find(": "), std::string::npos) << "the pages part file and reason at the last \": \"";
}

TEST(FileReplace, LargeContentArrivesWhole) {
  const testing::ScratchFolder folder;
  std::string big;
  for (int i = 0; i < (3 << 20); ++i) big.push_back(static_cast<char>(i * 7));
  ASSERT_TRUE(write_file_atomically(folder / "big.bin", big).has_value());
  EXPECT_EQ(read_file(folder / "big.bin").value_or(""), big);
}

TEST(FileReplace, UserOnlyFilesAreNotReadableByOthers) {
  const testing::ScratchFolder folder;
  const auto path = folder / "token.bin";
  ASSERT_TRUE(write_file_atomically(path, "secret", FileAccess::kUserOnly).has_value());
#ifndef _WIN32  // Windows files take their folder's ACL instead of mode bits
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(path).permissions() & perms::all, perms::owner_read | perms::owner_write);

  // Replacing keeps a mode the user narrowed; user-only narrows a wide one.
  const auto kept = folder / "kept.txt";
  ASSERT_TRUE(write_file_atomically(kept, "v1").has_value());
  std::filesystem::permissions(kept, perms::owner_read | perms::owner_write | perms::group_read);
  ASSERT_TRUE(write_file_atomically(kept, "v2").has_value());
  EXPECT_EQ(std::filesystem::status(kept).permissions() & perms::all,
            perms::owner_read | perms::owner_write | perms::group_read);
  std::filesystem::permissions(kept, perms::owner_read | perms::owner_write | perms::others_read);
  ASSERT_TRUE(write_file_atomically(kept, "v3", FileAccess::kUserOnly).has_value());
  EXPECT_EQ(std::filesystem::status(kept).permissions() & perms::all, perms::owner_read | perms::owner_write);
#endif
  EXPECT_EQ(read_file(path).value_or(""), "secret");
}

}  // namespace
}  // namespace velutrin::platform
