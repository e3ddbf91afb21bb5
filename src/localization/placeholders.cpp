/*
 * Builds a text by alternately copying the stretch of pattern before a placeholder and the next
 * argument into one string whose capacity is reserved beforehand.
 */
#include "localization/placeholders.h"

namespace velutrin::localization {

std::string fill_placeholders(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::size_t size = pattern.size();
  for (const std::string_view argument : arguments) size += argument.size();
  std::string out;
  // An upper bound, since a filled placeholder drops its two characters: "{}: {}" with "a" and "b"
  // reserves 8 and uses 4.
  out.reserve(size);

  const auto* next_argument = arguments.begin();
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t found = pattern.find("{}", pos);
    if (found == std::string_view::npos || next_argument == arguments.end()) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, found - pos));
    out.append(*next_argument);
    ++next_argument;
    pos = found + 2;
  }
  return out;
}

}  // namespace velutrin::localization
