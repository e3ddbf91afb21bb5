// What the command line asks of the running program, read once at start and
// again from the arguments a later launch hands over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::app {

struct CommandLineRequest {
  enum class Kind { quit, start_region_capture, open_window };
  Kind kind{Kind::quit};
  std::string label;  // open_window only: trimmed, never empty
  friend bool operator==(const CommandLineRequest&, const CommandLineRequest&) = default;
};

// Every argument counts, the program path included; names match exactly.
// "--quit-app" wins over "--start-region-capture", which wins over the first
// "--open-window=<label>" whose trimmed label is not empty.
std::optional<CommandLineRequest> parse_command_line_request(const std::vector<std::string>& arguments);

// Core mode: only the first argument that begins with "--mode=" decides; its
// rest, trimmed and with ASCII letters lower-cased, must be "core".
bool parse_core_mode(const std::vector<std::string>& arguments);

// The argument a child start carries for a request ("--open-window=settings").
std::string request_argument(const CommandLineRequest& request);

}  // namespace velutrin::app
