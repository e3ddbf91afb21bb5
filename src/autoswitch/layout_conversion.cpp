/*
 * Converts words between the US English and Russian layouts one character at a time. The pair
 * table is turned once into two lookup arrays, which en_to_ru and ru_to_en read after a range
 * check. convert_word_layout picks the direction, first by the script of the word and otherwise by
 * counting which map knows more of its characters, then leaves the mapping to map_word_with_table.
 * The UTF-8 overloads decode, call the UTF-32 ones and, for a conversion, encode again.
 */
#include "autoswitch/layout_conversion.h"

#include "common/utf.h"

namespace velutrin::autoswitch {

const std::array<std::pair<char32_t, char32_t>, 66> kLayoutKeyPairs{{
    {U'q', U'й'}, {U'w', U'ц'}, {U'e', U'у'}, {U'r', U'к'}, {U't', U'е'}, {U'y', U'н'}, {U'u', U'г'},
    {U'i', U'ш'}, {U'o', U'щ'}, {U'p', U'з'}, {U'a', U'ф'}, {U's', U'ы'}, {U'd', U'в'}, {U'f', U'а'},
    {U'g', U'п'}, {U'h', U'р'}, {U'j', U'о'}, {U'k', U'л'}, {U'l', U'д'}, {U'z', U'я'}, {U'x', U'ч'},
    {U'c', U'с'}, {U'v', U'м'}, {U'b', U'и'}, {U'n', U'т'}, {U'm', U'ь'},
    {U'Q', U'Й'}, {U'W', U'Ц'}, {U'E', U'У'}, {U'R', U'К'}, {U'T', U'Е'}, {U'Y', U'Н'}, {U'U', U'Г'},
    {U'I', U'Ш'}, {U'O', U'Щ'}, {U'P', U'З'}, {U'A', U'Ф'}, {U'S', U'Ы'}, {U'D', U'В'}, {U'F', U'А'},
    {U'G', U'П'}, {U'H', U'Р'}, {U'J', U'О'}, {U'K', U'Л'}, {U'L', U'Д'}, {U'Z', U'Я'}, {U'X', U'Ч'},
    {U'C', U'С'}, {U'V', U'М'}, {U'B', U'И'}, {U'N', U'Т'}, {U'M', U'Ь'},
    {U'[', U'х'}, {U'{', U'Х'}, {U']', U'ъ'}, {U'}', U'Ъ'}, {U';', U'ж'}, {U':', U'Ж'}, {U'\'', U'э'},
    {U'"', U'Э'}, {U',', U'б'}, {U'<', U'Б'}, {U'.', U'ю'}, {U'>', U'Ю'}, {U'`', U'ё'}, {U'~', U'Ё'},
}};

namespace {

// Both maps as arrays indexed by code point: ASCII for the US side,
// U+0400..U+045F for the Russian side.
struct LayoutMaps {
  // Zero marks a character that has no key in the map; the lookups turn it into nullopt.
  std::array<char32_t, 128> en_to_ru{};
  std::array<char32_t, 96> ru_to_en{};
};

const LayoutMaps& layout_maps() {
  // Built on the first call; C++ runs this initialisation once even when several threads arrive
  // together.
  static const LayoutMaps maps = [] {
    LayoutMaps built;
    for (const auto& [us, russian] : kLayoutKeyPairs) {
      built.en_to_ru[us] = russian;
      // й is U+0439, so it lands at index 0x39 = 57; ё, U+0451, is the highest at 81, inside the
      // 96 slots.
      built.ru_to_en[russian - 0x400] = us;
    }
    return built;
  }();
  return maps;
}

bool is_letter(char32_t c) { return is_ascii_letter(c) || is_cyrillic_letter(c); }

}  // namespace

std::string_view script_name(Script script) {
  switch (script) {
    case Script::en: return "en";
    case Script::ru: return "ru";
    case Script::mixed: return "mixed";
    case Script::other: return "other";
  }
  return "other";
}

std::optional<char32_t> en_to_ru(char32_t c) {
  if (c >= 128) return std::nullopt;
  const char32_t mapped = layout_maps().en_to_ru[c];
  return mapped == 0 ? std::nullopt : std::optional(mapped);
}

std::optional<char32_t> ru_to_en(char32_t c) {
  if (c < 0x400 || c >= 0x460) return std::nullopt;
  const char32_t mapped = layout_maps().ru_to_en[c - 0x400];
  return mapped == 0 ? std::nullopt : std::optional(mapped);
}

// One character outside both alphabets is enough for mixed: "don't" is mixed because of its
// apostrophe, and so is a lone comma. Only empty text gives other.
Script detect_word_script(std::u32string_view text) {
  if (text.empty()) return Script::other;
  bool all_ascii = true;
  bool all_cyrillic = true;
  for (const char32_t c : text) {
    all_ascii = all_ascii && is_ascii_letter(c);
    all_cyrillic = all_cyrillic && is_cyrillic_letter(c);
  }
  if (all_ascii) return Script::en;
  if (all_cyrillic) return Script::ru;
  return Script::mixed;
}

Script detect_word_script(std::string_view text) { return detect_word_script(utf8_to_utf32(text)); }

std::u32string map_word_with_table(std::u32string_view text, ConversionDirection direction) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    const std::optional<char32_t> mapped = direction == ConversionDirection::en_to_ru ? en_to_ru(c) : ru_to_en(c);
    if (mapped) {
      out.push_back(*mapped);
    } else if (is_letter(c)) {
      return {};
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Mixed text goes the way that knows more of its keys, a tie going to Russian. "don't" has five US
// keys and no Russian one, so it becomes "вщтэе"; "aй" ties at one each, goes to Russian and comes
// back empty, because й is a letter without an entry in that map.
std::u32string convert_word_layout(std::u32string_view text) {
  switch (detect_word_script(text)) {
    case Script::en: return map_word_with_table(text, ConversionDirection::en_to_ru);
    case Script::ru: return map_word_with_table(text, ConversionDirection::ru_to_en);
    case Script::mixed:
    case Script::other: break;
  }
  std::size_t en_keys = 0;
  std::size_t ru_keys = 0;
  for (const char32_t c : text) {
    if (en_to_ru(c)) ++en_keys;
    if (ru_to_en(c)) ++ru_keys;
  }
  if (en_keys == 0 && ru_keys == 0) return {};
  return map_word_with_table(text, en_keys < ru_keys ? ConversionDirection::ru_to_en : ConversionDirection::en_to_ru);
}

std::string convert_word_layout(std::string_view text) {
  return utf32_to_utf8(convert_word_layout(utf8_to_utf32(text)));
}

// The test is on the counterpart, not on c itself: '[' passes because it maps to х, while х maps
// to '[' and gives false.
bool maps_to_letter(char32_t c) {
  if (const auto mapped = en_to_ru(c); mapped && is_letter(*mapped)) return true;
  if (const auto mapped = ru_to_en(c); mapped && is_letter(*mapped)) return true;
  return false;
}

}  // namespace velutrin::autoswitch
