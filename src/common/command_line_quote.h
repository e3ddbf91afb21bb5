// One argument written into a Windows command line (a process start, a
// shortcut's arguments) so that the C runtime and CommandLineToArgvW give it
// back unchanged. Pure text rules, for UTF-8 and UTF-16 text alike, so
// portable code can compose command lines too.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velutrin {

// As it is when it needs no quotes; else in double quotes, where backslashes
// double only before a quote or the closing quote, and a quote takes one.
template <class Char>
[[nodiscard]] std::basic_string<Char> quote_command_line_argument(std::basic_string_view<Char> argument) {
  constexpr Char quote = '"';
  constexpr Char backslash = '\\';
  constexpr Char needs_quotes[] = {' ', '\t', '\n', '\v', '"', 0};
  if (!argument.empty() && argument.find_first_of(needs_quotes) == std::basic_string_view<Char>::npos) {
    return std::basic_string<Char>(argument);
  }
  std::basic_string<Char> quoted(1, quote);
  std::size_t backslashes = 0;
  for (const Char c : argument) {
    if (c == backslash) {
      ++backslashes;
      continue;
    }
    quoted.append(c == quote ? backslashes * 2 + 1 : backslashes, backslash);
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, backslash);
  quoted += quote;
  return quoted;
}

// The arguments quoted one by one and joined with single blanks.
[[nodiscard]] inline std::string join_command_line_arguments(std::span<const std::string> arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += quote_command_line_argument(std::string_view(argument));
  }
  return line;
}

}  // namespace velutrin
