#include "platform/system_language.h"

#include <windows.h>

namespace velutrin::platform {

static_assert(kPrimaryLanguageMask == 0x3FF && PRIMARYLANGID(0xFFFF) == kPrimaryLanguageMask);
static_assert(kPrimaryLangGerman == LANG_GERMAN);
static_assert(kPrimaryLangEnglish == LANG_ENGLISH);
static_assert(kPrimaryLangSpanish == LANG_SPANISH);
static_assert(kPrimaryLangRussian == LANG_RUSSIAN);
static_assert(kLangEnglishUs == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
static_assert(kLangGermanGermany == MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
static_assert(kLangSpanishSpain == MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN));
static_assert(kLangRussianRussia == MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA));
static_assert(sizeof(LangId) == sizeof(LANGID));

namespace {

class Win32SystemLanguage final : public SystemLanguage {
 public:
  LangId user_default_ui_language() const override { return GetUserDefaultUILanguage(); }
};

}  // namespace

std::unique_ptr<SystemLanguage> make_system_language() { return std::make_unique<Win32SystemLanguage>(); }

}  // namespace velutrin::platform
