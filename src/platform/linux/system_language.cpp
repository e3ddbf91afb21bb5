#include "platform/system_language.h"

#include "platform/environment.h"
#include "platform/linux/locale_language.h"

namespace velutrin::platform {
namespace {

// The Linux desktop has no interface-language id; the message locale the
// user chose (LC_ALL, then LC_MESSAGES, then LANG, as the C library ranks
// them) stands in for it.
class LocaleSystemLanguage final : public SystemLanguage {
 public:
  explicit LocaleSystemLanguage(const Environment& environment) : environment_(environment) {}

  LangId user_default_ui_language() const override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const auto value = environment_.variable(name);
      if (value && !value->empty()) return lang_id_for_locale(*value);
    }
    return kLangEnglishUs;
  }

 private:
  const Environment& environment_;
};

}  // namespace

std::unique_ptr<SystemLanguage> make_system_language() {
  return std::make_unique<LocaleSystemLanguage>(system_environment());
}

}  // namespace velutrin::platform
