// Which of the four text tables a raw `ui_language` setting selects.
#pragma once

#include <string_view>

namespace velutrin::localization {

enum class Language { english, spanish, german, russian };

// Normalises the setting on every call, so callers pass it as stored.
[[nodiscard]] Language language_of(std::string_view ui_language);

}  // namespace velutrin::localization
