/*
 * Makes version-4 UUIDs from random bytes, writes UUIDs as text and reads them back. The parser
 * picks the form by length alone, takes off braces or the URN prefix, then checks and drops the
 * hyphens, so every accepted form ends in the same 32-digit conversion. Text that does not fit
 * gives an empty optional.
 */
#include "common/uuid.h"

namespace velutrin {
namespace {

constexpr std::string_view kUrnPrefix = "urn:uuid:";
constexpr std::size_t kHyphenPositions[] = {8, 13, 18, 23};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 32 hex digits.
std::optional<Uuid> parse_hex_digits(std::string_view digits) {
  if (digits.size() != 32) return std::nullopt;
  Uuid uuid;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hex_value(digits[2 * i]);
    const int low = hex_value(digits[2 * i + 1]);
    // Catches any character that is not a hex digit, a misplaced hyphen included, before the shift
    // could use -1. For "4f" the halves are 4 and 15, giving 0x4F.
    if (high < 0 || low < 0) return std::nullopt;
    uuid.bytes[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return uuid;
}

std::optional<Uuid> parse_hyphenated(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::string digits;
  digits.reserve(32);
  std::size_t next_hyphen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bounds test comes first: after the fourth hyphen next_hyphen is 4, one past the array's
    // end.
    if (next_hyphen < std::size(kHyphenPositions) && i == kHyphenPositions[next_hyphen]) {
      if (text[i] != '-') return std::nullopt;
      ++next_hyphen;
    } else {
      digits.push_back(text[i]);
    }
  }
  return parse_hex_digits(digits);
}

// Folds only `text`, so `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

Uuid uuid_v4_from_random(std::span<const std::byte, 16> random) {
  Uuid uuid;
  for (std::size_t i = 0; i < 16; ++i) uuid.bytes[i] = std::to_integer<std::uint8_t>(random[i]);
  // A random 0xB7 becomes 0x47 here, and 0xF3 in byte 8 becomes 0xB3; the other 122 bits stay as
  // drawn.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0FU) | 0x40U);  // version 4
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3FU) | 0x80U);  // RFC 4122 variant
  return uuid;
}

std::string format_uuid(const Uuid& uuid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Groups of 4, 2, 2, 2 and 6 bytes give the 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[uuid.bytes[i] >> 4U]);
    text.push_back(kHex[uuid.bytes[i] & 0x0FU]);
  }
  return text;
}

std::optional<Uuid> parse_uuid(std::string_view text) {
  switch (text.size()) {
    case 32:
      return parse_hex_digits(text);
    case 36:
      return parse_hyphenated(text);
    case 38:
      if (text.front() != '{' || text.back() != '}') return std::nullopt;
      return parse_hyphenated(text.substr(1, 36));
    case 45:
      // The URN namespace identifier is case-insensitive.
      if (!starts_with_ignoring_case(text, kUrnPrefix)) return std::nullopt;
      // The prefix has 9 characters, so 36 of the 45 remain.
      return parse_hyphenated(text.substr(kUrnPrefix.size()));
    default:
      return std::nullopt;
  }
}

}  // namespace velutrin
