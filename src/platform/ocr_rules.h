// The engine-independent rules of text recognition: which recognition
// language is tried when, how a line's box follows from its words, and how
// the lines make the text.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ocr.h"

namespace velutrin::platform {

// Tried in this order when the user's own languages give no engine.
inline constexpr std::array<std::string_view, 4> preferred_ocr_languages{"ru-RU", "ru", "en-US", "en"};

// Same length, and equal when only A-Z are taken as a-z.
inline bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A preferred language names a tag when it is the whole tag or the part
// before the tag's first "-": "ru" names ru and ru-UA alike.
inline bool names_ocr_language(std::string_view preferred, std::string_view tag) {
  return equals_ignore_ascii_case(preferred, tag) ||
         equals_ignore_ascii_case(preferred, tag.substr(0, tag.find('-')));
}

// The positions of the available languages in the order engines are asked
// for: every entry each preferred language names, preferred language by
// preferred language, then every entry once more in list order. An entry may
// come more than once; the first that gives an engine is used.
inline std::vector<std::size_t> ocr_language_attempts(const std::vector<std::string>& tags) {
  std::vector<std::size_t> order;
  for (const auto preferred : preferred_ocr_languages) {
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (names_ocr_language(preferred, tags[i])) order.push_back(i);
    }
  }
  for (std::size_t i = 0; i < tags.size(); ++i) order.push_back(i);
  return order;
}

// The smallest box around the words; a coordinate that is not a number is
// passed over. None for a line without words.
inline std::optional<OcrRect> ocr_line_bounds(const std::vector<OcrWord>& words) {
  if (words.empty()) return std::nullopt;
  float left = INFINITY;
  float top = INFINITY;
  float right = -INFINITY;
  float bottom = -INFINITY;
  const auto take_min = [](float& into, float value) {
    if (!std::isnan(value) && value < into) into = value;
  };
  const auto take_max = [](float& into, float value) {
    if (!std::isnan(value) && value > into) into = value;
  };
  for (const auto& word : words) {
    take_min(left, word.bounds.x);
    take_min(top, word.bounds.y);
    take_max(right, word.bounds.x + word.bounds.width);
    take_max(bottom, word.bounds.y + word.bounds.height);
  }
  const auto extent = [](float low, float high) {
    const float size = high - low;
    return size > 0 ? size : 0.0F;
  };
  return OcrRect{left, top, extent(left, right), extent(top, bottom)};
}

// The lines' texts joined with "\n", no line break at the end.
inline std::string join_ocr_lines(const std::vector<OcrLine>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i].text;
  }
  return text;
}

}  // namespace velutrin::platform
