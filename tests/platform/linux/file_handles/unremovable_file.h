// A file that this process cannot remove, for tests of what the program
// does when it cannot clean up after itself. Linux-only system code, so it
// lives with the Linux platform tests.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace velutrin::test_support {

// A file nobody may remove, as a virus scanner holding a file just written
// leaves it on Windows: made immutable where this process may do that (as
// root), else kept by a folder of its own that may not be written to (which
// root passes by).
class UnremovableFile {
 public:
  explicit UnremovableFile(std::filesystem::path file) : file_(std::move(file)) {
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << "left from an earlier try";
    if (set_immutable(true)) {
      immutable_ = true;
    } else if (geteuid() != 0) {
      std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
  }
  ~UnremovableFile() { release(); }
  UnremovableFile(const UnremovableFile&) = delete;
  UnremovableFile& operator=(const UnremovableFile&) = delete;

  // Whether the file really cannot be removed here.
  [[nodiscard]] bool holds() const { return immutable_ || geteuid() != 0; }
  void release() {
    if (immutable_) immutable_ = !set_immutable(false);
    std::error_code ignored;
    std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all, ignored);
  }

 private:
  bool set_immutable(bool on) const {
    const int fd = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
  }

  std::filesystem::path file_;
  bool immutable_{false};
};

}  // namespace velutrin::test_support
