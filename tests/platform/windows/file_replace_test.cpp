// Replacing a file on Windows: MoveFileEx over an existing file, and what
// other processes' open handles allow.
#include "platform/file_replace.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_read.h"

namespace velutrin::platform {
namespace {

class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = std::filesystem::temp_directory_path() / ("velutrin-replace-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                      std::to_string(GetTickCount64()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class OpenHandle {
 public:
  OpenHandle(const std::filesystem::path& path, DWORD share)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OpenHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] std::string read_all() const {
    std::string text(64, '\0');
    DWORD count = 0;
    SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(handle_, text.data(), static_cast<DWORD>(text.size()), &count, nullptr)) return "<error>";
    text.resize(count);
    return text;
  }

 private:
  HANDLE handle_;
};

std::vector<std::wstring> entries_in(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().wstring());
  return names;
}

TEST(WindowsFileReplace, ReplacesAnExistingFileWithNonAsciiName) {
  const ScratchFolder folder;
  const auto path = folder.path() / L"настройки Velutrin.ini";
  ASSERT_TRUE(write_file_atomically(path, "old content").has_value());
  ASSERT_TRUE(write_file_atomically(path, "new").has_value());
  EXPECT_EQ(read_file(path).value_or("<error>"), "new");
  EXPECT_EQ(entries_in(folder.path()), std::vector<std::wstring>{L"настройки Velutrin.ini"});
}

// Wine (8.0) has no POSIX-semantics rename (FileRenameInfoEx) and falls
// back to MoveFileEx, which cannot replace a file that is still open.
bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WindowsFileReplace, ReaderThatSharesDeleteKeepsTheOldContent) {
  if (running_under_wine()) GTEST_SKIP() << "needs FileRenameInfoEx, which Wine does not implement";
  const ScratchFolder folder;
  const auto path = folder.path() / "Velutrin.ini";
  ASSERT_TRUE(write_file_atomically(path, "old").has_value());
  const OpenHandle reader(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(reader.valid());
  const auto replaced = write_file_atomically(path, "new");
  ASSERT_TRUE(replaced.has_value()) << replaced.error();
  EXPECT_EQ(reader.read_all(), "old");
  EXPECT_EQ(read_file(path).value_or("<error>"), "new");
}

TEST(WindowsFileReplace, ReaderThatLocksTheFileMakesTheReplaceFailCleanly) {
  const ScratchFolder folder;
  const auto path = folder.path() / "Velutrin.ini";
  ASSERT_TRUE(write_file_atomically(path, "old").has_value());
  {
    const OpenHandle reader(path, FILE_SHARE_READ);
    ASSERT_TRUE(reader.valid());
    const auto replaced = write_file_atomically(path, "new");
    ASSERT_FALSE(replaced.has_value());
    EXPECT_NE(replaced.error().find("cannot replace"), std::string::npos) << replaced.error();
  }
  EXPECT_EQ(read_file(path).value_or("<error>"), "old");
  EXPECT_EQ(entries_in(folder.path()), std::vector<std::wstring>{L"Velutrin.ini"});  // the temporary file is gone
}

}  // namespace
}  // namespace velutrin::platform
