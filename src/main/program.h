// The program's composition root as one call: everything the process does
// from its command line to the end of its quit sequence.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/http.h"

namespace velutrin::app {

// What a test build of the program changes in its composition. The program
// itself passes none: its host is the system's and its HTTP clients reach
// the real services.
struct ProgramSeams {
  // Takes the system's host and returns the one the program uses, which
  // forwards to it: a test build sends page calls through it and sees what
  // the windows do.
  std::function<std::unique_ptr<platform::Host>(std::unique_ptr<platform::Host>)> wrap_host;
  // Routing of every HTTP client the program makes to loopback peers.
  std::optional<platform::HttpTestRouting> http_routing;
};

// Runs the program with `arguments` (the first one is the executable's
// name) and returns the process's exit code.
int run_program(const std::vector<std::string>& arguments, const ProgramSeams& seams);

}  // namespace velutrin::app
