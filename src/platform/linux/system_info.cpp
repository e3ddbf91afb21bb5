#include "platform/system_info.h"

#include <string>
#include <string_view>

#include "common/utf.h"
#include "platform/environment.h"

namespace velutrin::platform {
namespace {

// "de_DE.UTF-8@euro" -> "de-DE", "ru" -> "ru"; the C and POSIX locales have
// no language of their own and read as US English, as on a fresh system.
std::string locale_name_of(std::string_view locale) {
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en-US";
  std::string result(name);
  for (char& c : result) {
    if (c == '_') c = '-';
  }
  return result;
}

// The Linux desktop has no display-adapter records or Windows version
// record; only the interface language is described, so statistics never
// report made-up hardware.
class LinuxSystemInfo final : public SystemInfo {
 public:
  explicit LinuxSystemInfo(const Environment& environment) : environment_(environment) {}

  std::optional<DisplayAdapter> display_adapter(std::uint32_t /*index*/) const override { return std::nullopt; }

  std::optional<DisplayMode> current_display_mode(const DisplayAdapter& /*adapter*/) const override {
    return std::nullopt;
  }

  std::optional<std::u16string> ui_language_locale_name() const override {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const auto value = environment_.variable(variable);
      if (value && !value->empty()) return utf8_to_utf16(locale_name_of(*value));
    }
    return utf8_to_utf16("en-US");
  }

  std::optional<OsVersion> os_version() const override { return std::nullopt; }

 private:
  const Environment& environment_;
};

}  // namespace

std::unique_ptr<SystemInfo> make_system_info() { return std::make_unique<LinuxSystemInfo>(system_environment()); }

}  // namespace velutrin::platform
