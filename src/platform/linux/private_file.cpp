#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velutrin::platform {
namespace {

std::string errno_text(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and reports the result: a close can be where a write fails.
  int close_now() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Status write_whole(int fd, std::string_view text, off_t offset, const std::filesystem::path& path) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::pwrite(fd, text.data() + written, text.size() - written,
                                   offset + static_cast<off_t>(written));
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text("cannot write", path, errno));
    }
    if (count == 0) return fail("cannot write " + path.string() + ": no bytes accepted");
    written += static_cast<std::size_t>(count);
  }
  return ok();
}

class PosixLockedFile final : public LockedFile {
 public:
  PosixLockedFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  Result<std::string> read_all() override {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
      const ssize_t count = ::pread(fd_.get(), buffer, sizeof buffer, offset);
      if (count < 0) {
        if (errno == EINTR) continue;
        return fail(errno_text("cannot read", path_, errno));
      }
      if (count == 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
      offset += count;
    }
    return text;
  }

  Status write_at_start(std::string_view text) override {
    if (auto written = write_whole(fd_.get(), text, 0, path_); !written) return written;
    if (::fsync(fd_.get()) != 0) return fail(errno_text("cannot flush", path_, errno));
    return ok();
  }

 private:
  FileDescriptor fd_;  // closing it releases the lock
  std::filesystem::path path_;
};

}  // namespace

Result<std::unique_ptr<LockedFile>> open_locked_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return fail(errno_text("cannot open", path, errno));
  auto file = std::make_unique<PosixLockedFile>(fd, path);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return fail(errno_text("cannot lock", path, errno));
  }
  return std::unique_ptr<LockedFile>(std::move(file));
}

Status write_private_file(const std::filesystem::path& path, std::string_view text) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.get() < 0) return fail(errno_text("cannot create", path, errno));
  if (auto written = write_whole(fd.get(), text, 0, path); !written) return written;
  if (::fsync(fd.get()) != 0) return fail(errno_text("cannot flush", path, errno));
  if (fd.close_now() != 0) return fail(errno_text("cannot close", path, errno));
  return ok();
}

}  // namespace velutrin::platform
