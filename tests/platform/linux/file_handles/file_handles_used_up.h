// Takes every file handle the process may still open, then gives `spare` of
// them back: the next opens past those fail as when the system runs out of
// handles (EMFILE). All are closed and the limit restored when it goes. A
// check that reports a failure must wait until then: writing the report
// takes a handle too.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace velutrin::test_support {

class FileHandlesUsedUp {
 public:
  explicit FileHandlesUsedUp(int spare) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    // A low limit keeps the number of handles to take small.
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) {
      held_.push_back(fd);
    }
    for (int i = 0; i < spare && !held_.empty(); ++i) {
      close(held_.back());
      held_.pop_back();
    }
  }
  ~FileHandlesUsedUp() {
    for (const int fd : held_) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  FileHandlesUsedUp(const FileHandlesUsedUp&) = delete;
  FileHandlesUsedUp& operator=(const FileHandlesUsedUp&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

}  // namespace velutrin::test_support
