/*
 * Turns a raw language setting into an enum value after normalising it; tags other than ru, de and
 * es give English.
 */
#include "localization/language.h"

#include "config/ui_language.h"

namespace velutrin::localization {

Language language_of(std::string_view ui_language) {
  const std::string tag = config::normalize_ui_language(ui_language);
  if (tag == "ru") return Language::russian;
  if (tag == "de") return Language::german;
  if (tag == "es") return Language::spanish;
  return Language::english;
}

}  // namespace velutrin::localization
