/*
 * Walks the text one code point at a time, copying the bytes of everything but white space
 * unchanged and judging each white-space character by its place and its successor.
 */
#include "speech/text_cleanup.h"

#include "common/utf.h"
#include "common/unicode.h"

namespace velutrin::speech {

std::string clean_transcript_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t code_point = decode_utf8(text, pos);
    const bool at_start = first;
    first = false;
    if (!unicode::is_white_space(code_point)) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    if (at_start) continue;
    // Peeks with a second cursor, so the next character is still handled by the loop.
    std::size_t look = pos;
    const bool word_follows = look < text.size() && unicode::is_word_character(decode_utf8(text, look));
    if (word_follows) out.push_back(' ');
  }
  return out;
}

}  // namespace velutrin::speech
