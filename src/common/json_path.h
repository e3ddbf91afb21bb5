// Member paths used in error texts: "general.theme",
// "general.key_replacements[2].id". They name where a value is, never what it
// holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velutrin {

[[nodiscard]] inline std::string join_member_path(std::string_view parent, std::string_view member) {
  std::string path(parent);
  if (!path.empty()) path += '.';
  path += member;
  return path;
}

[[nodiscard]] inline std::string join_element_path(std::string_view parent, std::size_t index) {
  std::string path(parent);
  path += '[';
  path += std::to_string(index);
  path += ']';
  return path;
}

}  // namespace velutrin
