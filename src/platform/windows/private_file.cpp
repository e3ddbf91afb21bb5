#include "platform/private_file.h"

#include <windows.h>
#include <sddl.h>

#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

std::string last_error_text(std::string_view what, const std::filesystem::path& path) {
  const DWORD error = GetLastError();
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<LPWSTR>(&message), 0, nullptr);
  std::string text = std::string(what) + " " + windows::from_wide(path.wstring()) + ": ";
  if (length > 0 && message != nullptr) {
    std::wstring_view view(message, length);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L'.')) view.remove_suffix(1);
    text += windows::from_wide(view);
  } else {
    text += "error " + std::to_string(error);
  }
  if (message != nullptr) LocalFree(message);
  return text;
}

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// A protected DACL that grants the file's owner (the current user) full
// access and nobody else anything; used only when the file is created.
class UserOnlySecurity {
 public:
  UserOnlySecurity() {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor_,
                                                             nullptr)) {
      attributes_.nLength = sizeof attributes_;
      attributes_.lpSecurityDescriptor = descriptor_;
      attributes_.bInheritHandle = FALSE;
    }
  }
  ~UserOnlySecurity() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  UserOnlySecurity(const UserOnlySecurity&) = delete;
  UserOnlySecurity& operator=(const UserOnlySecurity&) = delete;
  SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_{nullptr};
  SECURITY_ATTRIBUTES attributes_{};
};

Status write_whole(HANDLE handle, std::string_view text, const std::filesystem::path& path) {
  std::size_t written = 0;
  while (written < text.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, 1U << 30));
    DWORD count = 0;
    if (!WriteFile(handle, text.data() + written, chunk, &count, nullptr)) return fail(last_error_text("cannot write", path));
    if (count == 0) return fail("cannot write " + windows::from_wide(path.wstring()) + ": no bytes accepted");
    written += count;
  }
  return ok();
}

class WindowsLockedFile final : public LockedFile {
 public:
  WindowsLockedFile(UniqueHandle handle, std::filesystem::path path) : handle_(std::move(handle)), path_(std::move(path)) {}
  ~WindowsLockedFile() override {
    OVERLAPPED whole{};
    UnlockFileEx(handle_.get(), 0, MAXDWORD, MAXDWORD, &whole);
  }

  Result<std::string> read_all() override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN)) return fail(last_error_text("cannot read", path_));
    std::string text;
    char buffer[4096];
    for (;;) {
      DWORD count = 0;
      if (!ReadFile(handle_.get(), buffer, sizeof buffer, &count, nullptr)) return fail(last_error_text("cannot read", path_));
      if (count == 0) break;
      text.append(buffer, count);
    }
    return text;
  }

  Status write_at_start(std::string_view text) override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN)) return fail(last_error_text("cannot write", path_));
    if (auto written = write_whole(handle_.get(), text, path_); !written) return written;
    if (!FlushFileBuffers(handle_.get())) return fail(last_error_text("cannot flush", path_));
    return ok();
  }

 private:
  UniqueHandle handle_;
  std::filesystem::path path_;
};

}  // namespace

Result<std::unique_ptr<LockedFile>> open_locked_file(const std::filesystem::path& path) {
  UserOnlySecurity security;
  HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           security.get(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return fail(last_error_text("cannot open", path));
  UniqueHandle handle(raw);
  OVERLAPPED whole{};
  if (!LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return fail(last_error_text("cannot lock", path));
  }
  return std::unique_ptr<LockedFile>(std::make_unique<WindowsLockedFile>(std::move(handle), path));
}

Status write_private_file(const std::filesystem::path& path, std::string_view text) {
  UserOnlySecurity security;
  HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, 0, security.get(), CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return fail(last_error_text("cannot create", path));
  UniqueHandle handle(raw);
  if (auto written = write_whole(handle.get(), text, path); !written) return written;
  if (!FlushFileBuffers(handle.get())) return fail(last_error_text("cannot flush", path));
  if (!CloseHandle(handle.release())) return fail(last_error_text("cannot close", path));
  return ok();
}

}  // namespace velutrin::platform
