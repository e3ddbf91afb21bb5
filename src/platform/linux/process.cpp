#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace velutrin::platform {

Result<std::string> current_executable_path() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length < 0) return fail(std::strerror(errno));
  path.resize(static_cast<std::size_t>(length));
  return path;
}

Result<std::string> current_working_folder() {
  std::string path(PATH_MAX, '\0');
  if (::getcwd(path.data(), path.size()) == nullptr) return fail(std::strerror(errno));
  path.resize(std::strlen(path.c_str()));
  return path;
}

Status start_process(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::string& working_folder, const std::vector<EnvironmentVariable>& added) {
  // Everything the children need is prepared before fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> argv_text;
  argv_text.push_back(executable);
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> added_text;
  for (const auto& variable : added) added_text.push_back(variable.name + "=" + variable.value);
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool replaced = std::ranges::any_of(added, [text](const EnvironmentVariable& variable) {
      return text.starts_with(variable.name) && text.size() > variable.name.size() && text[variable.name.size()] == '=';
    });
    if (!replaced) envp.push_back(*entry);
  }
  for (auto& text : added_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  // The failure of chdir or exec comes back through a pipe that exec closes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(std::strerror(error));
  }
  if (child == 0) {
    // The intermediate child starts the program and ends at once, so the
    // program belongs to init and never lingers as our zombie.
    ::close(report[0]);
    const pid_t grandchild = ::fork();
    if (grandchild != 0) {
      if (grandchild < 0) {
        const int error = errno;
        (void)!::write(report[1], &error, sizeof(error));
      }
      ::_exit(0);
    }
    if (::chdir(working_folder.c_str()) == 0) ::execve(executable.c_str(), argv.data(), envp.data());
    const int error = errno;
    (void)!::write(report[1], &error, sizeof(error));
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &error, sizeof(error));
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof(error))) return fail(std::strerror(error));
  return ok();
}

void end_process(int code) { std::_Exit(code); }

}  // namespace velutrin::platform
