#include "platform/user_data_files.h"

#include <windows.h>

#include <system_error>

#include "common/path_text.h"
#include "platform/file_replace.h"
#include "platform/windows/error_text.h"

namespace velutrin::platform {
namespace {

std::string describe(const std::filesystem::path& path, DWORD error) {
  return path_to_utf8(path) + ": " + windows::win32_error_text(error);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }
  void close() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

bool is_exists_error(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Creates an empty file at `path` (CREATE_NEW). Yields false when something
// already is at `path`.
Result<bool> create_empty_file(const std::filesystem::path& path) {
  const Handle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid()) return true;
  const DWORD error = GetLastError();
  if (is_exists_error(error)) return false;
  return fail(describe(path, error));
}

}  // namespace

Status create_private_directories(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (std::filesystem::is_directory(folder)) return ok();
  if (error) return fail(path_to_utf8(folder) + ": " + error.message());
  return fail(describe(folder, ERROR_DIRECTORY));
}

Result<bool> create_private_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
  if (bytes.empty()) return create_empty_file(path);
  // A finished file under a name of this process is moved into place;
  // without MOVEFILE_REPLACE_EXISTING the move never replaces, so whoever
  // moves first wins and the file is whole.
  std::filesystem::path staged = path;
  staged += L".new-" + std::to_wstring(GetCurrentProcessId());
  if (auto written = write_file_atomically(staged, bytes, FileAccess::kUserOnly); !written) {
    return std::unexpected(written.error());
  }
  if (MoveFileExW(staged.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD error = GetLastError();
  DeleteFileW(staged.c_str());
  if (is_exists_error(error)) return false;
  return fail(describe(path, error));
}

Result<std::string> read_user_data_file(const std::filesystem::path& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(describe(path, GetLastError()));
  std::string content;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr)) return fail(describe(path, GetLastError()));
    if (got == 0) break;
    content.append(buffer, got);
  }
  return content;
}

}  // namespace velutrin::platform
