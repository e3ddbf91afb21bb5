#include "child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace velutrin::test_support {

Result<ChildProcess> ChildProcess::start(const std::string& executable, const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::string>& environment) {
  std::vector<std::string> argument_texts{executable};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argument_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos && environment.contains(text.substr(0, equals))) continue;
    environment_texts.push_back(text);
  }
  for (const auto& [name, value] : environment) environment_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : environment_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  if (const int error = posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), envp.data()); error != 0) {
    return fail("cannot start " + executable + ": " + std::strerror(error));
  }
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_), status_(other.status_) {
  other.pid_ = 0;
}

ChildProcess::~ChildProcess() {
  if (pid_ == 0 || reaped_) return;
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
  ::waitpid(static_cast<pid_t>(pid_), &status_, 0);
}

bool ChildProcess::ended() {
  if (reaped_) return true;
  int status = 0;
  if (::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == static_cast<pid_t>(pid_)) {
    reaped_ = true;
    status_ = status;
  }
  return reaped_;
}

Result<int> ChildProcess::terminate(std::chrono::milliseconds limit) {
  if (!ended()) ::kill(static_cast<pid_t>(pid_), SIGTERM);
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ended() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!ended()) {
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid_), &status_, 0);
    reaped_ = true;
    return fail("did not end within " + std::to_string(limit.count()) + " ms of SIGTERM");
  }
  if (WIFSIGNALED(status_)) return fail("ended by signal " + std::to_string(WTERMSIG(status_)));
  return WEXITSTATUS(status_);
}

}  // namespace velutrin::test_support
