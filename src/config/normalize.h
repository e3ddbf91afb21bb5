// Bringing a settings record into its normal form before it is used or
// saved: language tag, hotkeys that cannot work, theme, obsolete text rules
// and the built-in remap rules.
#pragma once

#include <cstdint>

#include "config/app_config.h"

namespace velutrin::config {

// Virtual keys of the modifiers: Shift, Ctrl, Alt, the Windows keys and
// their left/right forms.
[[nodiscard]] bool is_modifier_vk(std::uint32_t vk);
// Scan codes of the modifiers by their low byte (Ctrl, the Shifts, Alt, the
// Windows keys), so extended forms count too.
[[nodiscard]] bool is_modifier_scan_code(std::uint32_t scan_code);

// In place, in this order: `ui_language` normalised; the dictation hotkey
// made at least two modifiers with no modifier as its key; a screenshot key
// that is a modifier becomes Print Screen; a Caps Lock clipboard-history key
// becomes Win+C; an unknown `theme` becomes "system"; the retired capital-Zhe
// text rules removed; every built-in remap rule whose id is missing appended.
void normalize_app_config(AppConfig& config);

}  // namespace velutrin::config
