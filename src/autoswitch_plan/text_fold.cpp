#include "autoswitch_plan/text_fold.h"

#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::autoswitch_plan {

std::u32string to_lower(std::u32string_view text) {
  return utf8_to_utf32(unicode::to_lower(utf32_to_utf8(text)));
}

std::u32string_view trim(std::u32string_view text) {
  while (!text.empty() && unicode::is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && unicode::is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) ++count;
  }
  return count;
}

}  // namespace velutrin::autoswitch_plan
