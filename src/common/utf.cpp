/*
 * Decodes, checks and encodes UTF-8, and converts it to and from UTF-16 and UTF-32. All reading of
 * UTF-8 goes through decode_utf8, which moves the position forward by at least one byte per call,
 * so the loops over it end. All writing goes through append_utf8, which replaces surrogates and
 * values above U+10FFFF, so what it appends is well-formed.
 */
#include "common/utf.h"

namespace velutrin {
namespace {

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

}  // namespace

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  // Read without a bounds check: `pos` must be below text.size(), which the loops in this file
  // test first.
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80U) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t code_point = 0;
  // Limits for the second byte only; four lead bytes narrow them below. E0 80 80 fails at its
  // second byte, since 80 is less than A0.
  unsigned char lower = 0x80U;
  unsigned char upper = 0xBFU;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
    code_point = lead & 0x1FU;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    code_point = lead & 0x0FU;
    if (lead == 0xE0U) lower = 0xA0U;  // no overlong forms
    if (lead == 0xEDU) upper = 0x9FU;  // no surrogates
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    code_point = lead & 0x07U;
    if (lead == 0xF0U) lower = 0x90U;
    if (lead == 0xF4U) upper = 0x8FU;  // nothing above U+10FFFF
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  ++pos;
  for (std::size_t i = 1; i < length; ++i) {
    if (pos >= text.size()) return kReplacementCharacter;
    const auto byte = static_cast<unsigned char>(text[pos]);
    const unsigned char low = i == 1 ? lower : 0x80U;
    const unsigned char high = i == 1 ? upper : 0xBFU;
    // The offending byte is not consumed, so the next call starts at it: E2 82 41 gives one U+FFFD
    // for the first two bytes and then 'A'.
    if (byte < low || byte > high || !is_continuation(byte)) return kReplacementCharacter;
    code_point = (code_point << 6U) | (byte & 0x3FU);
    ++pos;
  }
  return code_point;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t code_point = decode_utf8(text, pos);
    if (code_point == kReplacementCharacter) {
      // A genuine U+FFFD is three bytes EF BF BD.
      if (pos - start != 3 || text.substr(start, 3) != "\xEF\xBF\xBD") return false;
    }
  }
  return true;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = kReplacementCharacter;
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (code_point >> 6U)));
    out.push_back(static_cast<char>(0x80U | (code_point & 0x3FU)));
  } else if (code_point < 0x10000) {
    // U+20AC splits into 2, 02 and 2C (hex) and is written as E2 82 AC.
    out.push_back(static_cast<char>(0xE0U | (code_point >> 12U)));
    out.push_back(static_cast<char>(0x80U | ((code_point >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (code_point & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0U | (code_point >> 18U)));
    out.push_back(static_cast<char>(0x80U | ((code_point >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | ((code_point >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (code_point & 0x3FU)));
  }
}

std::u32string utf8_to_utf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(decode_utf8(text, pos));
  return out;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  // The round trip turns each ill-formed part into the three bytes of U+FFFD, so the result can be
  // longer than the input.
  return utf32_to_utf8(utf8_to_utf32(text));
}

std::string utf32_to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t code_point : text) append_utf8(out, code_point);
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: no sequence gives more UTF-16 units than it has bytes.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t code_point = decode_utf8(text, pos);
    if (code_point >= 0x10000) {
      // U+1F600 has offset 0xF600; its upper ten bits are 0x3D and its lower ten 0x200, which
      // gives the pair D83D DE00.
      const char32_t offset = code_point - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800U + (offset >> 10U)));
      out.push_back(static_cast<char16_t>(0xDC00U + (offset & 0x3FFU)));
    } else {
      out.push_back(static_cast<char16_t>(code_point));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The index is tested before the next unit is read, so a high surrogate at the very end falls
    // to the lone-surrogate branch. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      const char32_t code_point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10U) +
                                  (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      append_utf8(out, code_point);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, kReplacementCharacter);  // a lone surrogate
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

bool is_valid_utf16(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      // Steps over the low half just checked, so a low surrogate that reaches the branch below has
      // no partner.
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace velutrin
