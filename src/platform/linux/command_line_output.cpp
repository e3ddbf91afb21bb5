// A Linux program always has its streams: the terminal's or what they were
// led to.
#include "platform/command_line_output.h"

#include <cstdio>

namespace velutrin::platform {

void write_to_command_line(CommandLineStream stream, std::string_view text) {
  std::FILE* file = stream == CommandLineStream::output ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace velutrin::platform
