/*
 * Creates, appends to, fills and reads the user's files and folders through POSIX descriptors. The
 * functions that append, fill or read open the path first and then check the open descriptor with
 * fstat, so the file that was checked is the one used. Reading also sorts errors into missing,
 * file and system faults, while the other calls return only a text with the path in front.
 */
#include "platform/user_data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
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

// Closes the descriptor on every return path. It cannot be copied, since two owners would close
// the same number twice; a negative value from a failed open is held but not closed.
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

// Walks up from the folder to the first ancestor that exists, then creates the missing ones from
// the top down. With /home/u present, /home/u/a/b collects b, then a, and makes a before b.
// Ancestors that already exist keep their mode.
Status create_private_directories(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (std::filesystem::path current = folder; !current.empty(); current = current.parent_path()) {
    if (std::filesystem::exists(current, error)) break;
    missing.push_back(current);
    // The root is its own parent, so without this check the walk would never end there; a relative
    // path ends when its parent becomes empty.
    if (current.parent_path() == current) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have made the folder since the walk; the open
    // below still fails if it is not a directory.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return fail(describe(*it, errno));
  }
  // Checked and changed through one open descriptor, so the mode change
  // lands on the folder that was checked. A folder reached through the
  // user's own link is still the user's folder.
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return fail(describe(folder, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(describe(folder, errno));
  // Only the owner's folder is narrowed, and only when group or others have some access: 0755 &
  // 077 is 055, so it becomes 0700, while 0700 gives 0 and is left alone.
  if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
    return fail(describe(folder, errno));
  }
  return ok();
}

// Creates the file with mode 0600 when it is absent; an existing file keeps its mode. After a
// failed write, the bytes already appended stay in the file.
Status append_user_data_file(const std::filesystem::path& path, std::string_view bytes) {
  // O_NONBLOCK: a FIFO planted at the path must not hold the writer.
  const FileDescriptor fd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail(describe(path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(describe(path, errno));
  if (!S_ISREG(info.st_mode)) return fail(path_to_utf8(path) + ": not a regular file");
  // write may take fewer bytes than asked, so the view shrinks by what was taken until nothing is
  // left.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(describe(path, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ok();
}

// Returns true when the file was made and false when the name was already taken, which is not an
// error. For empty content, O_EXCL makes the existence check and the creation one step.
Result<bool> create_private_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
  if (bytes.empty()) {
    const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return true;
    if (errno == EEXIST) return false;
    return fail(describe(path, errno));
  }
  return create_file_atomically(path, bytes, FileAccess::kUserOnly);
}

namespace {

using ReadResult = std::expected<std::string, UserDataReadError>;

// What an errno of opening or reading a file says about the file.
ReadFault fault_of(int error) {
  // An errno not listed here counts as a system fault, so a new case belongs in a group above only
  // if it says something about the file itself.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ReadFault::missing;
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EISDIR:
    case EOVERFLOW:
    case EFBIG:
      return ReadFault::file;
    default:  // EMFILE, ENFILE, ENOMEM, EIO, ...
      return ReadFault::system;
  }
}

std::unexpected<UserDataReadError> read_failure(const std::filesystem::path& path, int error) {
  return std::unexpected(UserDataReadError{.fault = fault_of(error), .text = describe(path, error)});
}

std::unexpected<UserDataReadError> file_fault(std::string text) {
  return std::unexpected(UserDataReadError{.fault = ReadFault::file, .text = std::move(text)});
}

// Opens `path` for reading without waiting and checks that it is a regular
// file; `size` receives its length.
std::expected<int, UserDataReadError> open_regular_file(const std::filesystem::path& path, off_t& size) {
  // Unlike the append and fill calls, this follows a symbolic link at the path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return read_failure(path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return read_failure(path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return file_fault(path_to_utf8(path) + ": not a regular file");
  }
  // Set only on success; the caller then owns the returned descriptor and must close it.
  size = info.st_size;
  return fd;
}

std::string too_large(const std::filesystem::path& path, std::size_t max_bytes) {
  return path_to_utf8(path) + ": larger than " + std::to_string(max_bytes) + " bytes";
}

}  // namespace

ReadResult read_user_data_file_or_fault(const std::filesystem::path& path, std::size_t max_bytes) {
  off_t size = 0;
  auto opened = open_regular_file(path, size);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const FileDescriptor fd(*opened);
  // Turns down an oversized file before any memory is reserved for it.
  if (static_cast<std::uintmax_t>(size) > max_bytes) return file_fault(too_large(path, max_bytes));
  std::string content;
  content.reserve(static_cast<std::size_t>(size));
  std::array<char, 8192> buffer{};
  // The content never exceeds max_bytes, so the subtraction below cannot wrap. With a limit of
  // 10000 and 8192 bytes held, a further read of 1808 fits and one of 1809 is refused.
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_failure(path, errno);
    }
    if (got == 0) break;
    // The file may grow while it is read.
    if (static_cast<std::size_t>(got) > max_bytes - content.size()) return file_fault(too_large(path, max_bytes));
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return content;
}

// Without O_CREAT the file must already exist. A write that fails midway leaves its bytes behind,
// and a second call then stops at the "not empty" check.
Status fill_empty_file(const std::filesystem::path& path, std::string_view bytes) {
  const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return fail(describe(path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(describe(path, errno));
  if (!S_ISREG(info.st_mode)) return fail(path_to_utf8(path) + ": not a regular file");
  if (info.st_size != 0) return fail(path_to_utf8(path) + ": not empty");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail(describe(path, errno));
    }
    done += static_cast<std::size_t>(wrote);
  }
  return ok();
}

// Passes only if the file can also be opened for reading, because the check runs on an open
// descriptor.
Status require_regular_file(const std::filesystem::path& path) {
  off_t size = 0;
  auto opened = open_regular_file(path, size);
  if (!opened) return fail(std::move(opened.error().text));
  ::close(*opened);
  return ok();
}

}  // namespace velutrin::platform
