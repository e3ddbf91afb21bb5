#include "platform/file_replace.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "common/path_text.h"
#include "platform/secure_random.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

constexpr int kNameAttempts = 8;

// FileRenameInfoEx and its flags exist from Windows 10 1607 on; the headers
// declare them only for builds that target that version, while this program
// also starts on older ones (and falls back to MoveFileEx there).
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
static_assert(FileRenameInfo == 3 && FileIdExtdDirectoryRestartInfo == 20, "FILE_INFO_BY_HANDLE_CLASS numbering");
constexpr DWORD kRenameReplaceIfExists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD kRenamePosixSemantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS

// FILE_RENAME_INFO with its Flags member (a union with ReplaceIfExists).
struct RenameInfoEx {
  DWORD flags;
  HANDLE root_directory;
  DWORD file_name_length;
  WCHAR file_name[1];
};
static_assert(sizeof(RenameInfoEx) == sizeof(FILE_RENAME_INFO));
static_assert(offsetof(RenameInfoEx, root_directory) == offsetof(FILE_RENAME_INFO, RootDirectory));
static_assert(offsetof(RenameInfoEx, file_name) == offsetof(FILE_RENAME_INFO, FileName));

std::string error_text(std::string_view what, const std::filesystem::path& path, DWORD code) {
  return std::string(what) + " " + path_to_utf8(path) + ": " + windows::win32_error_text(code);
}

Result<std::wstring> temporary_name_next_to(const std::wstring& target) {
  std::array<std::byte, 8> random{};
  if (auto filled = fill_secure_random(random); !filled) return fail(std::move(filled.error()));
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring name = target + L".";
  for (const std::byte b : random) {
    name.push_back(kHex[std::to_integer<unsigned>(b) >> 4U]);
    name.push_back(kHex[std::to_integer<unsigned>(b) & 0x0FU]);
  }
  return name + L".tmp";
}

// Renames the open file over `target` with POSIX semantics (Windows 10 1709
// and later, NTFS): unlike MoveFileEx this also replaces a file that a reader
// still has open with FILE_SHARE_DELETE, which is how readers of files we
// replace open them. False when the rename failed or is not supported.
bool rename_replacing(HANDLE file, const std::wstring& target) {
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  // FILE_RENAME_INFO ends in a one-character name array: room for the
  // terminating zero is already there.
  std::vector<std::byte> buffer(sizeof(RenameInfoEx) + name_bytes);
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->root_directory = nullptr;
  info->file_name_length = static_cast<DWORD>(name_bytes);
  std::memcpy(info->file_name, target.c_str(), name_bytes + sizeof(wchar_t));
  return SetFileInformationByHandle(file, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

// Closes and deletes the temporary file unless it was moved into place.
class TemporaryFile {
 public:
  TemporaryFile(std::wstring path, HANDLE handle) : path_(std::move(path)), handle_(handle) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!moved_) DeleteFileW(path_.c_str());
  }
  [[nodiscard]] HANDLE handle() const { return handle_; }
  [[nodiscard]] const std::wstring& path() const { return path_; }
  bool close_now() {
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }
  void mark_moved() { moved_ = true; }

 private:
  std::wstring path_;
  HANDLE handle_;
  bool moved_ = false;
};

enum class Placement : std::uint8_t { kReplace, kOnlyWhenAbsent };

// Writes `bytes` to a new file next to `path` and moves it into place: true
// when it was placed, false when kOnlyWhenAbsent found something at `path`.
Result<bool> write_and_place(const std::filesystem::path& path, std::string_view bytes, Placement placement) {
  const std::wstring target = path.wstring();
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring temporary_path;
  for (int attempt = 0; attempt < kNameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
    auto name = temporary_name_next_to(target);
    if (!name) return fail(std::move(name.error()));
    temporary_path = std::move(*name);
    // DELETE access lets the finished file be renamed through this handle.
    handle = CreateFileW(temporary_path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return fail(error_text("cannot create a file next to", path, error));
      }
    }
  }
  if (handle == INVALID_HANDLE_VALUE) return fail("cannot create a file next to " + path_to_utf8(path) + ": names exhausted");
  TemporaryFile temporary(temporary_path, handle);

  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1U << 30U));
    DWORD count = 0;
    if (!WriteFile(temporary.handle(), bytes.data() + written, chunk, &count, nullptr)) {
      return fail(error_text("cannot write", path, GetLastError()));
    }
    if (count == 0) return fail("cannot write " + path_to_utf8(path) + ": no bytes accepted");
    written += count;
  }
  if (!FlushFileBuffers(temporary.handle())) return fail(error_text("cannot flush", path, GetLastError()));
  if (placement == Placement::kOnlyWhenAbsent) {
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces: whoever
    // moves first wins and the file is whole.
    if (!temporary.close_now()) return fail(error_text("cannot write", path, GetLastError()));
    if (!MoveFileExW(temporary.path().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
      return fail(error_text("cannot create", path, error));
    }
    temporary.mark_moved();
    return true;
  }
  std::error_code no_full_path;
  const std::filesystem::path full_path = std::filesystem::absolute(path, no_full_path);
  if (!no_full_path && rename_replacing(temporary.handle(), full_path.wstring())) {
    // The bytes were flushed before the rename; closing cannot lose them.
    temporary.mark_moved();
    static_cast<void>(temporary.close_now());
    return true;
  }
  // Older systems and file systems without POSIX renames: rename by name.
  if (!temporary.close_now()) return fail(error_text("cannot write", path, GetLastError()));
  if (!MoveFileExW(temporary.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(error_text("cannot replace", path, GetLastError()));
  }
  temporary.mark_moved();
  return true;
}

}  // namespace

// No explicit security descriptor: the new file inherits its folder's ACL,
// which under the user profile already admits only the user (and is what a
// replaced file had too).
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes, FileAccess /*access*/) {
  auto placed = write_and_place(path, bytes, Placement::kReplace);
  if (!placed) return std::unexpected(std::move(placed.error()));
  return ok();
}

Result<bool> create_file_atomically(const std::filesystem::path& path, std::string_view bytes, FileAccess /*access*/) {
  return write_and_place(path, bytes, Placement::kOnlyWhenAbsent);
}

}  // namespace velutrin::platform
