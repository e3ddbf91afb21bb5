// What a shell command prints, for the X tests that ask another program
// (xclip) what it sees on the clipboard.
#pragma once

#include <cstdio>
#include <string>

namespace velutrin::test_support {

inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

}  // namespace velutrin::test_support
