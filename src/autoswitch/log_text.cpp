/*
 * Turns typed text into a quoted, one-line form by walking its code points: the common escapes are
 * spelled out, other invisible or combining characters become their hex code, and the rest is
 * copied as UTF-8.
 */
#include "autoswitch/log_text.h"

#include <charconv>

#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

// U+2028 and U+2029 are the Unicode line and paragraph separators, which some viewers show as a
// line break.
bool shown_as_code(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
  const bool combining = (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
                         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
  return control || combining;
}

}  // namespace

std::string quote_for_log(std::string_view text) {
  std::string out = "\"";
  for (const char32_t c : utf8_to_utf32(text)) {
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (shown_as_code(c)) {
          char digits[8];
          const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c), 16).ptr;
          out += "\\u{" + std::string(digits, end) + "}";
        } else {
          out += utf32_to_utf8(std::u32string_view(&c, 1));
        }
    }
  }
  return out + "\"";
}

}  // namespace velutrin::autoswitch
