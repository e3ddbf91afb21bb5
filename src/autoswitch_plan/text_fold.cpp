#include "autoswitch_plan/text_fold.h"

#include "common/utf.h"

namespace velutrin::autoswitch_plan {
namespace {

constexpr bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Blocks where capitals and small letters alternate, capital on the even code point.
constexpr bool alternating_capital(char32_t c) {
  const bool even = (c % 2U) == 0U;
  return even && (in(c, 0x0100, 0x012F) || in(c, 0x0132, 0x0137) || in(c, 0x014A, 0x0177) ||
                  in(c, 0x01DE, 0x01EF) || in(c, 0x01F8, 0x021F) || in(c, 0x0222, 0x0233) ||
                  in(c, 0x03D8, 0x03EF) || in(c, 0x0460, 0x0481) || in(c, 0x048A, 0x04BF) ||
                  in(c, 0x04D0, 0x052F) || in(c, 0x1E00, 0x1E95) || in(c, 0x1EA0, 0x1EFF));
}

// Blocks where the capital is on the odd code point.
constexpr bool alternating_capital_odd(char32_t c) {
  const bool odd = (c % 2U) == 1U;
  return odd && (in(c, 0x0139, 0x0148) || in(c, 0x0179, 0x017E) || in(c, 0x01CD, 0x01DC) ||
                 in(c, 0x04C1, 0x04CE));
}

}  // namespace

bool is_white_space(char32_t c) {
  return in(c, 0x09, 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return in(c, U'0', U'9') || in(c, U'a', U'z') || in(c, U'A', U'Z');
  if (c == 0xAA || c == 0xB5 || c == 0xBA || in(c, 0xB2, 0xB3) || c == 0xB9 || in(c, 0xBC, 0xBE)) return true;
  if (in(c, 0xC0, 0x2AF)) return c != 0xD7 && c != 0xF7;
  if (in(c, 0x370, 0x3FF)) return c != 0x375 && c != 0x37E && c != 0x384 && c != 0x385 && c != 0x387 && c != 0x3F6;
  if (in(c, 0x400, 0x52F)) return !in(c, 0x482, 0x489);
  if (in(c, 0x1E00, 0x1FFF)) return true;
  if (in(c, 0x660, 0x669) || in(c, 0x6F0, 0x6F9) || in(c, 0x966, 0x96F) || in(c, 0xFF10, 0xFF19)) return true;
  // Letters of the other scripts: treat the large letter blocks as letters.
  return in(c, 0x531, 0x587) || in(c, 0x5D0, 0x5EA) || in(c, 0x620, 0x64A) || in(c, 0x904, 0x939) ||
         in(c, 0x10A0, 0x10FF) || in(c, 0x3041, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||
         in(c, 0xAC00, 0xD7A3) || in(c, 0xFF21, 0xFF3A) || in(c, 0xFF41, 0xFF5A);
}

char32_t to_lower_simple(char32_t c) {
  if (in(c, U'A', U'Z')) return c + 32;
  if (c < 0xC0) return c;
  if (in(c, 0xC0, 0xDE) && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c == 0x130) return U'i';
  if (alternating_capital(c) || alternating_capital_odd(c)) return c + 1;
  if (c == 0x386) return 0x3AC;
  if (in(c, 0x388, 0x38A)) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (in(c, 0x38E, 0x38F)) return c + 63;
  if (in(c, 0x391, 0x3AB) && c != 0x3A2) return c + 32;
  if (in(c, 0x400, 0x40F)) return c + 80;
  if (in(c, 0x410, 0x42F)) return c + 32;
  if (c == 0x4C0) return 0x4CF;
  if (in(c, 0x1F08, 0x1F0F) || in(c, 0x1F18, 0x1F1D) || in(c, 0x1F28, 0x1F2F) || in(c, 0x1F38, 0x1F3F) ||
      in(c, 0x1F48, 0x1F4D) || in(c, 0x1F68, 0x1F6F)) {
    return c - 8;
  }
  if (in(c, 0xFF21, 0xFF3A)) return c + 32;
  return c;
}

std::u32string to_lower(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (c == 0x130) {
      // Capital I with dot above lower-cases to two code points.
      out.push_back(U'i');
      out.push_back(0x307);
    } else {
      out.push_back(to_lower_simple(c));
    }
  }
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80U) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32U) : static_cast<char>(byte));
      ++pos;
      continue;
    }
    const char32_t c = decode_utf8(text, pos);
    if (c == 0x130) {
      out.push_back('i');
      append_utf8(out, 0x307);
    } else {
      append_utf8(out, to_lower_simple(c));
    }
  }
  return out;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_utf8(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0U) == 0x80U) --start;
    std::size_t probe = start;
    if (!is_white_space(decode_utf8(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::u32string_view trim(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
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
