// Limits how large a file this process writes may grow, as a full disk or a
// quota does: a write past `bytes` fails (EFBIG) instead of raising the
// signal that would end the process. The limit and the signal's handling are
// restored when it goes.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace velutrin::test_support {

class FileWritesLimited {
 public:
  explicit FileWritesLimited(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileWritesLimited() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileWritesLimited(const FileWritesLimited&) = delete;
  FileWritesLimited& operator=(const FileWritesLimited&) = delete;

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

}  // namespace velutrin::test_support
