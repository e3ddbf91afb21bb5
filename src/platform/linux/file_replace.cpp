#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/path_text.h"
#include "platform/secure_random.h"

namespace velutrin::platform {
namespace {

constexpr int kNameAttempts = 8;

std::string errno_text(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path_to_utf8(path) + ": " + std::strerror(error);
}

// A name no other writer uses: the target's name, a random part and ".tmp".
Result<std::filesystem::path> temporary_name_next_to(const std::filesystem::path& path) {
  std::array<std::byte, 8> random{};
  if (auto filled = fill_secure_random(random); !filled) return fail(std::move(filled.error()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix = ".";
  for (const std::byte b : random) {
    suffix.push_back(kHex[std::to_integer<unsigned>(b) >> 4U]);
    suffix.push_back(kHex[std::to_integer<unsigned>(b) & 0x0FU]);
  }
  suffix += ".tmp";
  std::filesystem::path temporary = path;
  temporary += suffix;
  return temporary;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // A failed close can be the first report of a failed write.
  int close_now() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  void mark_renamed() { renamed_ = true; }

 private:
  std::filesystem::path path_;
  int fd_;
  bool renamed_ = false;
};

Status write_whole(int fd, std::string_view bytes, const std::filesystem::path& shown) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text("cannot write", shown, errno));
    }
    if (count == 0) return fail("cannot write " + path_to_utf8(shown) + ": no bytes accepted");
    written += static_cast<std::size_t>(count);
  }
  return ok();
}

// Makes the rename itself durable. Best effort: the new content is already in
// place, so a failure here is not reported as a failed write.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static_cast<void>(::fsync(fd));
  ::close(fd);
}

}  // namespace

namespace {

enum class Placement : std::uint8_t { kReplace, kOnlyWhenAbsent };

// Writes `bytes` to a new file next to `path` and moves it into place: true
// when it was placed, false when kOnlyWhenAbsent found something at `path`.
Result<bool> write_and_place(const std::filesystem::path& path, std::string_view bytes, FileAccess access,
                             Placement placement) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";

  // A replaced file keeps its permission bits, so a file the user locked
  // down stays locked down; user-only always means 0600.
  mode_t mode = 0666;
  bool set_mode_exactly = false;
  struct stat existing {};
  if (access == FileAccess::kUserOnly) {
    mode = S_IRUSR | S_IWUSR;
    set_mode_exactly = true;
  } else if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
    set_mode_exactly = true;
  }

  int fd = -1;
  std::filesystem::path temporary_path;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    auto name = temporary_name_next_to(path);
    if (!name) return fail(std::move(name.error()));
    temporary_path = std::move(*name);
    // Created with the final mode (or stricter, under the umask) so the
    // bytes are never readable more widely than the finished file.
    fd = ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return fail(errno_text("cannot create a file next to", path, errno));
  }
  if (fd < 0) return fail("cannot create a file next to " + path_to_utf8(path) + ": names exhausted");
  TemporaryFile temporary(temporary_path, fd);

  if (set_mode_exactly && ::fchmod(temporary.fd(), mode) != 0) return fail(errno_text("cannot set permissions of", path, errno));
  if (auto written = write_whole(temporary.fd(), bytes, path); !written) return std::unexpected(std::move(written.error()));
  if (::fsync(temporary.fd()) != 0) return fail(errno_text("cannot flush", path, errno));
  if (temporary.close_now() != 0) return fail(errno_text("cannot write", path, errno));
  if (placement == Placement::kOnlyWhenAbsent) {
    // link() never replaces: whoever links first wins and the file is
    // whole; the temporary name goes with the TemporaryFile.
    if (::link(temporary.path().c_str(), path.c_str()) != 0) {
      if (errno == EEXIST) return false;
      return fail(errno_text("cannot create", path, errno));
    }
    sync_folder(folder);
    return true;
  }
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) return fail(errno_text("cannot replace", path, errno));
  temporary.mark_renamed();
  sync_folder(folder);
  return true;
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  auto placed = write_and_place(path, bytes, access, Placement::kReplace);
  if (!placed) return std::unexpected(std::move(placed.error()));
  return ok();
}

Result<bool> create_file_atomically(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  return write_and_place(path, bytes, access, Placement::kOnlyWhenAbsent);
}

}  // namespace velutrin::platform
