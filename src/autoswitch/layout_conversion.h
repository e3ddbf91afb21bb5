// The two keyboard layouts side by side: which character each key gives in
// the US English and in the Russian layout, the script of a word, and a
// word converted as the other layout would have typed it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velutrin::autoswitch {

enum class Script { en, ru, mixed, other };

[[nodiscard]] std::string_view script_name(Script script);

enum class ConversionDirection { en_to_ru, ru_to_en };

// (US character, Russian character) of every key that gives a letter in one
// of the layouts: 26 letters, their 26 capitals, 14 punctuation keys.
extern const std::array<std::pair<char32_t, char32_t>, 66> kLayoutKeyPairs;

[[nodiscard]] std::optional<char32_t> en_to_ru(char32_t c);
[[nodiscard]] std::optional<char32_t> ru_to_en(char32_t c);

[[nodiscard]] constexpr bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
[[nodiscard]] constexpr bool is_cyrillic_letter(char32_t c) {
  return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}
[[nodiscard]] constexpr bool is_capital(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= 0x410 && c <= 0x42F) || c == 0x401; }

[[nodiscard]] Script detect_word_script(std::u32string_view text);
[[nodiscard]] Script detect_word_script(std::string_view text);

// Every character through one map; a letter that is not a key of the map
// empties the result, other characters are copied.
[[nodiscard]] std::u32string map_word_with_table(std::u32string_view text, ConversionDirection direction);

// The text as the other layout would have typed it; empty when no conversion
// applies (no key characters, or letters of both alphabets).
[[nodiscard]] std::u32string convert_word_layout(std::u32string_view text);
[[nodiscard]] std::string convert_word_layout(std::string_view text);

// True for the characters whose key gives a letter in one of the layouts.
[[nodiscard]] bool maps_to_letter(char32_t c);

}  // namespace velutrin::autoswitch
