/*
 * Answers questions about character properties by binary search in the sorted tables, and builds
 * lower-casing and trimming on top. Text is walked as UTF-8 one code point at a time, so malformed
 * bytes show up here as U+FFFD. Trimming works forwards from the front, then backwards from the
 * end, and returns a view into the caller's text, which must outlive the result.
 */
#include "common/unicode.h"

#include <algorithm>

#include "common/unicode_tables.h"
#include "common/utf.h"

namespace velutrin::unicode {
namespace {

bool in_ranges(std::span<const tables::CodePointRange> ranges, char32_t code_point) {
  // Finds the first range that starts beyond the code point, so only the range before it can hold
  // the code point. When none lies before it, the check against begin() keeps std::prev from
  // running.
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), code_point,
                                      [](char32_t value, const tables::CodePointRange& range) { return value < range.first; });
  return after != ranges.begin() && code_point <= std::prev(after)->last;
}

char32_t simple_lower(char32_t code_point) {
  const auto runs = tables::lower_runs();
  const auto after = std::upper_bound(runs.begin(), runs.end(), code_point,
                                      [](char32_t value, const tables::LowerRun& run) { return value < run.first; });
  if (after == runs.begin()) return code_point;
  const tables::LowerRun& run = *std::prev(after);
  // In a run from U+0100 with stride 2 and delta 1, U+0102 lies at offset 2 and becomes U+0103,
  // while U+0103 at offset 3 is left unchanged.
  if (code_point > run.last || (code_point - run.first) % static_cast<char32_t>(run.stride) != 0) return code_point;
  return static_cast<char32_t>(static_cast<std::int64_t>(code_point) + run.delta);
}

const tables::LowerExpansion* find_expansion(char32_t code_point) {
  const auto expansions = tables::lower_expansions();
  const auto found = std::lower_bound(expansions.begin(), expansions.end(), code_point,
                                      [](const tables::LowerExpansion& entry, char32_t value) { return entry.code_point < value; });
  return found != expansions.end() && found->code_point == code_point ? &*found : nullptr;
}

// Decodes the last code point of `text` (its start is returned in `start`).
char32_t decode_last(std::string_view text, std::size_t& start) {
  // `text` must not be empty, or the subtraction wraps; trim_end tests for that before each call.
  start = text.size() - 1;
  // A code point is at most four bytes; step back over continuation bytes.
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0U) == 0x80U) --start;
  std::size_t pos = start;
  const char32_t code_point = decode_utf8(text, pos);
  // For "A" followed by a stray 0x80 the loop steps back to 'A', which decodes as one byte and
  // ends short of the text's end. The stray byte then counts as U+FFFD.
  if (pos != text.size()) {  // not one whole sequence: treat the last byte alone
    start = text.size() - 1;
    return kReplacementCharacter;
  }
  return code_point;
}

}  // namespace

bool is_white_space(char32_t code_point) {
  if (code_point < 0x80) return code_point == ' ' || (code_point >= 0x09 && code_point <= 0x0D);
  return in_ranges(tables::white_space(), code_point);
}

bool is_alphanumeric(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= '0' && code_point <= '9') || (code_point >= 'a' && code_point <= 'z') ||
           (code_point >= 'A' && code_point <= 'Z');
  }
  return in_ranges(tables::alphanumeric(), code_point);
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80U) {
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte));
      ++pos;
      continue;
    }
    const char32_t code_point = decode_utf8(text, pos);
    // Looked up before the runs, because a run can only map to a single code point.
    if (const tables::LowerExpansion* expansion = find_expansion(code_point)) {
      out += expansion->lower_utf8;
    } else {
      append_utf8(out, simple_lower(code_point));
    }
  }
  return out;
}

bool is_word_character(char32_t code_point) { return in_ranges(tables::word_characters(), code_point); }

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    std::size_t start = 0;
    if (!is_white_space(decode_last(text, start))) break;
    // Removes the whole sequence, all three bytes of U+3000 for example, so the next round again
    // starts at a sequence's end.
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_utf8(text, next))) break;
    begin = next;
  }
  text.remove_prefix(begin);
  return trim_end(text);
}

}  // namespace velutrin::unicode
