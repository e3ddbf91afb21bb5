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

// What a start does with its command line, decided before anything is
// handed to a running instance: run, print the usage, or refuse an option it
// does not know. Only arguments that look like options ("-" first) are
// checked, the program path (the first argument) is not; other arguments are
// ignored as before.
struct CommandLineCheck {
  enum class Kind { run, show_usage, unknown_option };
  Kind kind{Kind::run};
  std::string option;  // unknown_option only: the first unknown one
  friend bool operator==(const CommandLineCheck&, const CommandLineCheck&) = default;
};
CommandLineCheck check_command_line(const std::vector<std::string>& arguments);

// The usage text "--help" prints, one option a line.
std::string command_line_usage();

// The exit code of a refused command line.
inline constexpr int command_line_refused_exit_code = 2;

// The argument a child start carries for a request ("--open-window=settings").
std::string request_argument(const CommandLineRequest& request);

}  // namespace velutrin::app
