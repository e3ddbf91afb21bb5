// What the program tells the person who started it from a command line: the
// usage --help asks for, a refused option, why it could not start. It goes
// to standard output or standard error. A Windows GUI program started from
// a console has neither (the console hands streams only to console
// programs), so there the text goes to the console of the process that
// started it, as command-line tools with windows do; a stream led to a file
// or a pipe is written as it is.
#pragma once

#include <cstdint>
#include <string_view>

namespace velutrin::platform {

enum class CommandLineStream : std::uint8_t { output, error };

// Writes `text` as it is (no newline added). Nothing can be done about a
// text no one can be shown (no stream and no console, e.g. a start from
// Explorer), so nothing is returned.
void write_to_command_line(CommandLineStream stream, std::string_view text);

}  // namespace velutrin::platform
