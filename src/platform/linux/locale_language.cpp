#include "platform/linux/locale_language.h"

#include <array>
#include <utility>

namespace velutrin::platform {

LangId lang_id_for_locale(std::string_view locale) {
  // The language is what comes before the territory, codeset or modifier.
  const std::size_t end = locale.find_first_of("_.@");
  const std::string_view language = locale.substr(0, end);
  static constexpr std::array<std::pair<std::string_view, LangId>, 3> known{{
      {"de", kLangGermanGermany},
      {"es", kLangSpanishSpain},
      {"ru", kLangRussianRussia},
  }};
  for (const auto& [name, id] : known) {
    if (language == name) return id;
  }
  return kLangEnglishUs;
}

}  // namespace velutrin::platform
