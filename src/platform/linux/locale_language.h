// Maps a POSIX locale name ("de_DE.UTF-8", "ru", "C") to the Windows language
// id of the same language.
#pragma once

#include <string_view>

#include "platform/system_language.h"

namespace velutrin::platform {

// English (US) for every language the program has no texts for.
[[nodiscard]] LangId lang_id_for_locale(std::string_view locale);

}  // namespace velutrin::platform
