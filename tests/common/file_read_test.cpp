#include "common/file_read.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scratch_folder.h"

namespace velutrin {
namespace {

void write_raw(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(ReadFile, ReturnsTheBytesUnchanged) {
  const testing::ScratchFolder folder;
  std::string bytes = "line\r\nnext\n";
  bytes.push_back('\0');
  bytes += "\x1A\xFF tail";  // Ctrl+Z and a byte above 0x7F: no text-mode translation
  bytes += std::string(200000, 'x');
  write_raw(folder / "data.bin", bytes);
  EXPECT_EQ(read_file(folder / "data.bin").value_or("<error>"), bytes);

  write_raw(folder / "empty", "");
  EXPECT_EQ(read_file(folder / "empty").value_or("<error>"), "");

  write_raw(folder / "имя.txt", "u");
  EXPECT_EQ(read_file(folder / "имя.txt").value_or("<error>"), "u");
}

TEST(ReadFile, MissingFileAndFolderAreErrors) {
  const testing::ScratchFolder folder;
  const auto missing = read_file(folder / "none.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("none.json: no such file"), std::string::npos) << missing.error();

  std::filesystem::create_directory(folder / "Velutrin.ini");
  const auto directory = read_file(folder / "Velutrin.ini");
  ASSERT_FALSE(directory.has_value());
  EXPECT_NE(directory.error().find("Velutrin.ini: it is a folder"), std::string::npos) << directory.error();
}

}  // namespace
}  // namespace velutrin
