#include "common/json_write.h"

#include "common/utf.h"

namespace velutrin {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80U) {
      const std::size_t start = pos;
      const char32_t code_point = decode_utf8(text, pos);
      if (code_point == kReplacementCharacter) {
        append_utf8(out, kReplacementCharacter);
      } else {
        out.append(text.substr(start, pos - start));
      }
      continue;
    }
    ++pos;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20U) {
          out += "\\u00";
          out.push_back(kHexDigits[byte >> 4U]);
          out.push_back(kHexDigits[byte & 0x0FU]);
        } else {
          out.push_back(static_cast<char>(byte));
        }
    }
  }
  out.push_back('"');
}

std::string json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

std::string to_compact_json(const Json& value) {
  // nlohmann's compact dump without ASCII-only escaping escapes exactly what
  // append_json_string() does (a test holds the two together); the replace
  // handler turns malformed UTF-8 into U+FFFD instead of throwing.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velutrin
