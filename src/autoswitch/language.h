// The two languages the engine tells apart. Their codes name the US English
// and Russian layouts, the dictionaries and the word scripts alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velutrin::autoswitch {

enum class Language : std::uint8_t { en, ru };

[[nodiscard]] constexpr std::string_view language_code(Language language) {
  return language == Language::en ? "en" : "ru";
}

[[nodiscard]] constexpr std::optional<Language> parse_language(std::string_view code) {
  if (code == "en") return Language::en;
  if (code == "ru") return Language::ru;
  return std::nullopt;
}

[[nodiscard]] constexpr Language other_language(Language language) {
  return language == Language::en ? Language::ru : Language::en;
}

}  // namespace velutrin::autoswitch
