// The interface language setting: its normal form ("en", "ru", "de", "es")
// and the default taken from the system.
#pragma once

#include <string>
#include <string_view>

#include "platform/system_language.h"

namespace velutrin::config {

// Trims white space at both ends and lower-cases; then "ru", "ru-ru" and
// "russian" give "ru", "de", "de-de" and "german" give "de", "es", "es-es" and
// "spanish" give "es"; anything else, the empty text included, gives "en".
[[nodiscard]] std::string normalize_ui_language(std::string_view tag);

// The language of a Windows language id by its primary language: German "de",
// Spanish "es", Russian "ru", anything else "en".
[[nodiscard]] std::string ui_language_for_lang_id(platform::LangId id);

// The default of `ui_language`: the user's interface language as the system
// reports it.
[[nodiscard]] std::string get_system_ui_language(const platform::SystemLanguage& system_language);

}  // namespace velutrin::config
