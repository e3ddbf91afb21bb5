// This process and the processes it starts.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace velutrin::platform {

// The full path of the running executable (UTF-8).
Result<std::string> current_executable_path();

// The working folder of this process (UTF-8).
Result<std::string> current_working_folder();

// A variable the started process finds in its environment beside this
// process's own (in place of one of the same name).
struct EnvironmentVariable {
  std::string name;
  std::string value;
};

// Starts `executable` (a full path, never searched for) with exactly these
// arguments and `working_folder` as its working folder, inheriting the
// standard handles and no other handle, and this process's environment with
// `added` in it; does not wait. No shell is involved.
Status start_process(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::string& working_folder, const std::vector<EnvironmentVariable>& added = {});

// Ends the process at once with `code`: no destructors, no waiting for
// threads, no library's teardown.
[[noreturn]] void end_process(int code);

}  // namespace velutrin::platform
