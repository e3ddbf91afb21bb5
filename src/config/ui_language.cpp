#include "config/ui_language.h"

#include "common/unicode.h"

namespace velutrin::config {

std::string normalize_ui_language(std::string_view tag) {
  const std::string lower = unicode::to_lower(unicode::trim(tag));
  if (lower == "ru" || lower == "ru-ru" || lower == "russian") return "ru";
  if (lower == "de" || lower == "de-de" || lower == "german") return "de";
  if (lower == "es" || lower == "es-es" || lower == "spanish") return "es";
  return "en";
}

std::string ui_language_for_lang_id(platform::LangId id) {
  switch (platform::primary_language(id)) {
    case platform::kPrimaryLangGerman:
      return "de";
    case platform::kPrimaryLangSpanish:
      return "es";
    case platform::kPrimaryLangRussian:
      return "ru";
    default:
      return "en";
  }
}

std::string get_system_ui_language(const platform::SystemLanguage& system_language) {
  return ui_language_for_lang_id(system_language.user_default_ui_language());
}

}  // namespace velutrin::config
