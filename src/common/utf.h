// Conversions between UTF-8 (the program's text everywhere) and UTF-16 (what
// Windows and the pages' string indexes speak). Malformed input never fails:
// each bad sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace velutrin {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

[[nodiscard]] std::u16string utf8_to_utf16(std::string_view text);
[[nodiscard]] std::string utf16_to_utf8(std::u16string_view text);

[[nodiscard]] std::u32string utf8_to_utf32(std::string_view text);
[[nodiscard]] std::string utf32_to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t code_point);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);
// `text` with each ill-formed sequence replaced by U+FFFD: well-formed UTF-8
// that any JSON writer takes.
[[nodiscard]] std::string to_valid_utf8(std::string_view text);
// True when `units` has no unpaired surrogate.
[[nodiscard]] bool is_valid_utf16(std::u16string_view units);

// Decodes one code point at `pos` and advances `pos`. A malformed sequence
// yields U+FFFD and advances past its maximal ill-formed subpart.
[[nodiscard]] char32_t decode_utf8(std::string_view text, std::size_t& pos);

}  // namespace velutrin
