#include "api/percent_coding.h"

#include "common/hex_digit.h"
#include "common/utf.h"

namespace velutrin::api {

std::string percent_encode_component(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else if (c == ' ') {
      out += "%20";
    } else {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
  return out;
}

std::string percent_decode_component(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i] == '+' ? ' ' : text[i]);
  }
  if (is_valid_utf8(bytes)) return bytes;
  return utf32_to_utf8(utf8_to_utf32(bytes));
}

std::map<std::string, std::string> parse_query_pairs(std::string_view query) {
  std::map<std::string, std::string> pairs;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      pairs.insert_or_assign(percent_decode_component(piece.substr(0, eq)),
                             percent_decode_component(piece.substr(eq + 1)));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace velutrin::api
