#include "platform/user_data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "common/path_text.h"
#include "platform/file_replace.h"

namespace velutrin::platform {
namespace {

std::string describe(const std::filesystem::path& path, int error) {
  return path_to_utf8(path) + ": " + std::strerror(error);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Status create_private_directories(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (std::filesystem::path current = folder; !current.empty(); current = current.parent_path()) {
    if (std::filesystem::exists(current, error)) break;
    missing.push_back(current);
    if (current.parent_path() == current) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return fail(describe(*it, errno));
  }
  if (!std::filesystem::is_directory(folder, error)) return fail(describe(folder, ENOTDIR));
  return ok();
}

Result<bool> create_private_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
  if (bytes.empty()) {
    const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return true;
    if (errno == EEXIST) return false;
    return fail(describe(path, errno));
  }
  // A finished file under a name of this process is linked into place:
  // link() never replaces, so whoever links first wins and the file is whole.
  std::filesystem::path staged = path;
  staged += ".new-" + std::to_string(::getpid());
  if (auto written = write_file_atomically(staged, bytes, FileAccess::kUserOnly); !written) {
    return std::unexpected(written.error());
  }
  const int linked = ::link(staged.c_str(), path.c_str());
  const int link_error = errno;
  ::unlink(staged.c_str());
  if (linked == 0) return true;
  if (link_error == EEXIST) return false;
  return fail(describe(path, link_error));
}

Result<std::string> read_user_data_file(const std::filesystem::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(describe(path, errno));
  std::string content;
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(describe(path, errno));
    }
    if (got == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return content;
}

}  // namespace velutrin::platform
