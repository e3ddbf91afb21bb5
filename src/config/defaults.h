// The default settings and the built-in remap rules.
#pragma once

#include <string>
#include <vector>

#include "config/app_config.h"

namespace velutrin::config {

// "system".
[[nodiscard]] std::string default_theme();

// What a remap rule's missing members default to: an enabled Alt+V -> Ctrl+V
// keyboard rule without id or description.
[[nodiscard]] KeyReplacementConfig default_key_replacement();

// The twelve built-in remap rules (eight Alt+letter keyboard rules, four mouse
// rules), enabled, in their fixed order.
[[nodiscard]] std::vector<KeyReplacementConfig> default_key_replacements();

// Every member at its default; `ui_language` is the system's interface
// language (get_system_ui_language), which the caller passes in.
[[nodiscard]] GeneralConfig default_general_config(std::string ui_language);

// Both action indexes 0 and default_general_config(ui_language).
[[nodiscard]] AppConfig default_app_config(std::string ui_language);

}  // namespace velutrin::config
