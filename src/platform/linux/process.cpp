#include "platform/process.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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
                     const std::string& working_folder) {
  std::vector<std::string> argv_text;
  argv_text.push_back(executable);
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t child = 0;
  // posix_spawn, not posix_spawnp: the path is used as given, never searched.
  const int error = ::posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return fail(std::strerror(error));
  return ok();
}

void end_process(int code) { std::_Exit(code); }

}  // namespace velutrin::platform
