/*
 * Normalises the whitespace and punctuation of answer text. clean_ai_answer runs the steps in a
 * fixed order: the outer trim comes first so that enclosing quotes are the first and last bytes,
 * and the echoed instruction goes while its blank line is still as received. Lines are tidied
 * next, and the closing full stop is judged last, on the finished text. Whitespace is decoded
 * character by character, while dashes and line breaks are matched as bytes.
 */
#include "api/text_cleanup.h"

#include <array>

#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::api {
namespace {

bool ends_with_closing_character(std::string_view text) {
  // The last scalar, not the last byte: "»" and "…" are multi-byte.
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  // The loop has passed the continuation bytes, and this step takes the lead byte: for "…" (E2 80
  // A6) it skips A6 and 80 and lands on E2. clean_ai_answer returns before this call when the text
  // is empty.
  if (start > 0) --start;
  std::size_t pos = start;
  const char32_t last = decode_utf8(text, pos);
  static constexpr std::array<char32_t, 13> closing = {U'.', U'!', U'?', U'\u2026', U':', U';', U')',
                                                       U'"', U'\'', U'\u00BB', U']', U'}', U'>'};
  for (const char32_t c : closing) {
    if (c == last) return true;
  }
  return false;
}

bool is_spaceless_punctuation(char32_t c) {
  return c == U'!' || c == U',' || c == U'.' || c == U':' || c == U';' || c == U'?';
}

// The head before the first blank line is an echo of the correction
// instruction when it carries all three markers.
std::string drop_echoed_instruction(std::string text) {
  // A CRLF blank line contains no "\n\n", so it needs its own search. The size, 4 or 2, is what is
  // later skipped along with the head.
  std::size_t separator = text.find("\r\n\r\n");
  std::size_t separator_size = 4;
  if (separator == std::string::npos) {
    separator = text.find("\n\n");
    separator_size = 2;
  }
  if (separator == std::string::npos) return text;
  std::string head = text.substr(0, separator);
  std::string unix_head;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') continue;
    unix_head.push_back(head[i]);
  }
  const std::string lowered = unicode::to_lower(unicode::trim(unix_head));
  // An answer that merely begins with the first phrase keeps its head, because the other two must
  // appear there as well.
  if (lowered.starts_with("исправь ошибки") && lowered.find("неверную раскладку") != std::string::npos &&
      lowered.find("верни только текст") != std::string::npos) {
    const std::string_view rest = std::string_view(text).substr(separator + separator_size);
    std::size_t pos = 0;
    std::size_t keep = 0;
    while (pos < rest.size()) {
      // `next` is a trial position: `pos` moves only past whole whitespace characters, so the cut
      // never falls inside one.
      std::size_t next = pos;
      if (!unicode::is_white_space(decode_utf8(rest, next))) break;
      pos = next;
      keep = pos;
    }
    return std::string(rest.substr(keep));
  }
  return text;
}

}  // namespace

bool is_blank(std::string_view text) { return unicode::trim(text).empty(); }

std::string replace_long_dashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Comparing bytes is enough: in valid UTF-8 an E2 byte is always the start of a character, so a
  // match cannot begin inside another one.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // U+2013 and U+2014 are E2 80 93 and E2 80 94.
    if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80' &&
        (text[i + 2] == '\x93' || text[i + 2] == '\x94')) {
      out.push_back('-');
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string collapse_line_whitespace(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  bool in_space = false;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8(line, pos);
    if (unicode::is_white_space(c)) {
      if (!in_space) out.push_back(' ');
      in_space = true;
      continue;
    }
    in_space = false;
    // Runs are already reduced to one space, so removing one is enough: "a  , b " becomes "a, b".
    if (is_spaceless_punctuation(c) && !out.empty() && out.back() == ' ') out.pop_back();
    out.append(line.substr(start, pos - start));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string tidy_lines_whitespace(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without a "\n" after it a "\r" is no line break; on the last line it is left to the
    // whitespace collapse.
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) out.push_back('\n');
    out += collapse_line_whitespace(line);
    first = false;
    start = last ? text.size() : end + 1;
  }
  return std::string(unicode::trim(out));
}

std::string clean_ai_answer(std::string_view answer) {
  std::string text(unicode::trim(answer));
  // The size test keeps a lone quote from serving as both ends, where size() - 2 would wrap.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  text = drop_echoed_instruction(std::move(text));
  text = tidy_lines_whitespace(replace_long_dashes(text));
  // An answer with nothing left, such as a bare pair of quotes, stays empty instead of becoming
  // ".".
  if (text.empty()) return text;
  if (!ends_with_closing_character(text)) text.push_back('.');
  return text;
}

}  // namespace velutrin::api
