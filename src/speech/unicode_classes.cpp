/*
 * Looks code points up in two range tables and trims UTF-8 text with the white-space one. The
 * trims return views into the caller's text, which must outlive them.
 */
#include "speech/unicode_classes.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "common/utf.h"

namespace velutrin::speech {
namespace {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

#include "speech_unicode_classes.inc"

// The ranges must be sorted and must not overlap: only the last range starting at or below the
// value can hold it. With 10-20 and 30-40, 25 lands on 10-20 and fails 25 <= 20, while 5 has no
// such range.
bool in_ranges(std::span<const CodePointRange> ranges, char32_t code_point) {
  const auto value = static_cast<std::uint32_t>(code_point);
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), value,
                                      [](std::uint32_t v, const CodePointRange& r) { return v < r.first; });
  return after != ranges.begin() && value <= std::prev(after)->last;
}

}  // namespace

bool is_white_space(char32_t code_point) { return in_ranges(kWhiteSpaceRanges, code_point); }

bool is_word_character(char32_t code_point) { return in_ranges(kWordCharacterRanges, code_point); }

std::string_view trim_white_space_end(std::string_view text) {
  // Walk forward (UTF-8 cannot be decoded backwards safely when malformed) and
  // remember where the last non-space character ended.
  std::size_t keep = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t code_point = decode_utf8(text, pos);
    if (!is_white_space(code_point)) keep = pos;
  }
  return text.substr(0, keep);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t pos = 0;
  // Text of nothing but white space keeps this start, which yields an empty view.
  std::size_t start = text.size();
  while (pos < text.size()) {
    const std::size_t before = pos;
    if (!is_white_space(decode_utf8(text, pos))) {
      start = before;
      break;
    }
  }
  return trim_white_space_end(text.substr(start));
}

}  // namespace velutrin::speech
