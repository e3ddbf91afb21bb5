// The user's interface language as Windows reports it
// (GetUserDefaultUILanguage): a language id whose low 10 bits are the primary
// language.
#pragma once

#include <cstdint>
#include <memory>

namespace velutrin::platform {

using LangId = std::uint16_t;

// Language ids the program tells apart (Windows LANGID values).
inline constexpr LangId kLangEnglishUs = 0x0409;
inline constexpr LangId kLangGermanGermany = 0x0407;
inline constexpr LangId kLangSpanishSpain = 0x0C0A;
inline constexpr LangId kLangRussianRussia = 0x0419;

// Primary language ids (PRIMARYLANGID).
inline constexpr LangId kPrimaryLanguageMask = 0x03FF;
inline constexpr LangId kPrimaryLangGerman = 0x07;
inline constexpr LangId kPrimaryLangEnglish = 0x09;
inline constexpr LangId kPrimaryLangSpanish = 0x0A;
inline constexpr LangId kPrimaryLangRussian = 0x19;

[[nodiscard]] constexpr LangId primary_language(LangId id) {
  return static_cast<LangId>(id & kPrimaryLanguageMask);
}

class SystemLanguage {
 public:
  virtual ~SystemLanguage() = default;
  // GetUserDefaultUILanguage. Never fails.
  [[nodiscard]] virtual LangId user_default_ui_language() const = 0;
};

// The machine's own: Windows asks the system; the Linux desktop build derives
// it from the locale variables (LC_ALL, LC_MESSAGES, LANG).
[[nodiscard]] std::unique_ptr<SystemLanguage> make_system_language();

}  // namespace velutrin::platform
