/*
 * Reads, creates, appends to and fills files through Win32 handles, and turns failures into a text
 * that names the path. The functions that open a file themselves hold its handle in a Handle
 * object, so an early return closes it. Reading goes through open_regular_file, which follows
 * links, and sorts errors into faults of the file and faults of the system. Appending and filling
 * open a link itself instead and then refuse it by its attributes.
 */
#include "platform/user_data_files.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "common/path_text.h"
#include "platform/error_code_text.h"
#include "platform/file_replace.h"
#include "platform/windows/error_text.h"

namespace velutrin::platform {
namespace {

// The error code is a parameter so that GetLastError() is read before the path conversion here
// runs, which could overwrite it.
std::string describe(const std::filesystem::path& path, DWORD error) {
  return path_to_utf8(path) + ": " + windows::win32_error_text(error);
}

// Owns one file handle. The empty state is INVALID_HANDLE_VALUE, which CreateFileW returns on
// failure, and not null. Copying is deleted because two owners would close the same handle twice.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }
  // Hands the handle over; this object no longer closes it.
  [[nodiscard]] HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void close() {
    if (valid()) CloseHandle(handle_);
    // Resetting makes a second close() harmless, including the one from the destructor.
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

bool is_exists_error(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Creates an empty file at `path` (CREATE_NEW). Yields false when something
// already is at `path`.
Result<bool> create_empty_file(const std::filesystem::path& path) {
  // CREATE_NEW tests for the name and creates the file in one step, so two callers racing for the
  // same path cannot both get true. The handle closes on return and leaves a file of zero bytes.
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
  // The end state decides, not the error code: a folder that was there before, or that another
  // process made meanwhile, counts as success. ERROR_DIRECTORY below covers the case where no
  // error was reported and yet no directory is there.
  if (std::filesystem::is_directory(folder)) return ok();
  if (error) return fail(path_to_utf8(folder) + ": " + error_code_text(error));
  return fail(describe(folder, ERROR_DIRECTORY));
}

// Opened with FILE_APPEND_DATA and without FILE_WRITE_DATA, so each write lands at the current end
// of the file even while others append. A missing file is created, also when `bytes` is empty.
Status append_user_data_file(const std::filesystem::path& path, std::string_view bytes) {
  const Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return fail(describe(path, GetLastError()));
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return fail(path_to_utf8(path) + ": not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.get(), &info) == 0) return fail(describe(path, GetLastError()));
  // FILE_FLAG_OPEN_REPARSE_POINT opened the link and not its target, so a link shows up here by
  // its attribute, before a byte is written.
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return fail(path_to_utf8(path) + ": not a regular file");
  }
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so the bytes go out in pieces of at most 1 MiB: 2.5 MiB
    // becomes 1, 1 and 0.5 MiB. If a later piece fails, the earlier ones stay in the file.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20U));
    DWORD written = 0;
    if (WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) == 0) return fail(describe(path, GetLastError()));
    // Advances by what was really written, so a short write continues from the right byte.
    bytes.remove_prefix(written);
  }
  return ok();
}

Result<bool> create_private_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
  // An empty file has no half-written state that a reader could meet, so creating it directly is
  // enough.
  if (bytes.empty()) return create_empty_file(path);
  return create_file_atomically(path, bytes, FileAccess::kUserOnly);
}

namespace {

using ReadResult = std::expected<std::string, UserDataReadError>;

// What an error of opening or reading a file says about the file.
ReadFault fault_of(DWORD error) {
  // Separates a file that is not there, a file that itself cannot be used, and trouble that lies
  // elsewhere and may pass. A sharing violation belongs to the last group: the file may be fine
  // once the other process lets go.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ReadFault::missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_FILE_INVALID:
      return ReadFault::file;
    default:  // out of handles or memory, a device error, a sharing violation, ...
      return ReadFault::system;
  }
}

std::unexpected<UserDataReadError> read_failure(const std::filesystem::path& path, DWORD error) {
  return std::unexpected(UserDataReadError{.fault = fault_of(error), .text = describe(path, error)});
}

std::unexpected<UserDataReadError> file_fault(std::string text) {
  return std::unexpected(UserDataReadError{.fault = ReadFault::file, .text = std::move(text)});
}

// Opens `path` for reading, shared so that a replace can go on, and checks
// that it is a file on a disk (not a pipe, console or device).
std::expected<HANDLE, UserDataReadError> open_regular_file(const std::filesystem::path& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A directory ends here too: without FILE_FLAG_BACKUP_SEMANTICS CreateFileW refuses it with
  // access denied, which fault_of maps to ReadFault::file.
  if (!file.valid()) return read_failure(path, GetLastError());
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return file_fault(path_to_utf8(path) + ": not a regular file");
  // The caller must wrap the raw handle in a Handle at once; on the error returns above it has
  // already been closed.
  return file.release();
}

std::string too_large(const std::filesystem::path& path, std::size_t max_bytes) {
  return path_to_utf8(path) + ": larger than " + std::to_string(max_bytes) + " bytes";
}

}  // namespace

ReadResult read_user_data_file_or_fault(const std::filesystem::path& path, std::size_t max_bytes) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const Handle file(*opened);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return read_failure(path, GetLastError());
  // The sign is tested before the cast, as a negative size would turn into a huge unsigned one.
  // The limit is inclusive: a file of exactly max_bytes passes. Checking here also keeps reserve()
  // below from asking for more than the limit.
  if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
    return file_fault(too_large(path, max_bytes));
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[8192];
  // content never exceeds max_bytes, so the subtraction in the check below cannot wrap. With a
  // limit of 10000, a first read of 8192 leaves 1808, and a second read of 2000 is refused before
  // it is appended.
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr)) return read_failure(path, GetLastError());
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    // The file may grow while it is read.
    if (got > max_bytes - content.size()) return file_fault(too_large(path, max_bytes));
    content.append(buffer, got);
  }
  return content;
}

Status fill_empty_file(const std::filesystem::path& path, std::string_view bytes) {
  // Not shared and not followed: nobody changes it meanwhile, and a link
  // planted at the path is refused rather than written through.
  const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // Nothing is created here, so a missing file fails at this point, as does one that another
  // process holds open in a way that conflicts with exclusive access.
  if (!file.valid()) return fail(describe(path, GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return fail(path_to_utf8(path) + ": not a regular file");
  }
  // Both halves of the 64-bit size count: a file of exactly 4 GiB has a low half of 0 and a high
  // half of 1.
  if (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0) return fail(path_to_utf8(path) + ": not empty");
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    return fail(describe(path, GetLastError()));
  }
  return ok();
}

// Opens the file for real, so one that exists but cannot be read fails as well. Only the text of
// the error is kept, not its fault.
Status require_regular_file(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return fail(std::move(opened.error().text));
  // Held only so that the handle is closed on return.
  const Handle file(*opened);
  return ok();
}

}  // namespace velutrin::platform
