// Windows speaks UTF-16 in wchar_t; the program speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "common/utf.h"

namespace velutrin::platform::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline std::wstring to_wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  return {units.begin(), units.end()};
}

inline std::string from_wide(std::wstring_view text) {
  const std::u16string units(text.begin(), text.end());
  return utf16_to_utf8(units);
}

}  // namespace velutrin::platform::windows
