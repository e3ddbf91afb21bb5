// A program started the way a user starts it: a fresh process with its own
// arguments and environment, for the tests and benchmarks that time or
// watch the whole program from outside.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/result.h"

namespace velutrin::test_support {

class ChildProcess {
 public:
  // Starts `executable` with `arguments`, this process's environment with
  // `environment` laid over it. The child's output goes where ours goes.
  static Result<ChildProcess> start(const std::string& executable, const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& environment);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed and reaped.
  ~ChildProcess();

  [[nodiscard]] long id() const { return pid_; }
  // Whether it has ended (reaping it when it has).
  [[nodiscard]] bool ended();
  // Asks it to end (SIGTERM, the way a session ends a program) and waits up
  // to `limit`; killed after that. The exit code, or an error when it had
  // to be killed or died of a signal.
  Result<int> terminate(std::chrono::milliseconds limit);

 private:
  explicit ChildProcess(long pid) : pid_(pid) {}
  long pid_{0};
  bool reaped_{false};
  int status_{0};
};

}  // namespace velutrin::test_support
