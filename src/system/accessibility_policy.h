// Keeps a held Shift from starting Sticky Keys (and the Filter Keys and
// Toggle Keys shortcuts) while the user has asked for it: the shortcut bits
// are cleared in the user's registry and in the live session, and the user's
// own registry values are kept in the settings to be written back when the
// switch is turned off.
#pragma once

#include <functional>

#include "common/result.h"
#include "config/app_config.h"
#include "platform/accessibility_parameters.h"
#include "platform/registry.h"

namespace velutrin::system {

// Called with the backup once the user's own flags were read into it, before
// anything is written; a failure leaves the registry and the session as they
// were.
using KeepAccessibilityBackup = std::function<Status(const config::AccessibilityShortcutsBackup&)>;

// `backup` is filled in for entries not saved yet, also when a later step
// fails; the caller decides whether to store it. With `keep_backup`, what was
// filled in is handed to it first, so the user's flags are kept before the
// policy's replace them. Switched off, each saved entry is written back once
// and then leaves `backup`: from there on the registry is the user's, so a
// later start does not undo what they set in Windows since, and the next
// switch-on keeps whatever they have then. An entry that could not be put
// back stays, to be tried again.
[[nodiscard]] Status apply_accessibility_shortcut_policy(bool disable_shortcuts,
                                                         config::AccessibilityShortcutsBackup& backup,
                                                         platform::Registry& registry,
                                                         platform::AccessibilityParameters& parameters,
                                                         const KeepAccessibilityBackup& keep_backup = {});

// `kept` without the entries a switch-off put back: those `before` held and
// `after` no longer holds, where `kept` still holds the same text.
void forget_put_back_flags(config::AccessibilityShortcutsBackup& kept, const config::AccessibilityShortcutsBackup& before,
                           const config::AccessibilityShortcutsBackup& after);

// Writes the "Flags" value (REG_SZ) of one key under HKEY_CURRENT_USER.
[[nodiscard]] Status write_accessibility_flags(platform::Registry& registry, std::u16string_view key_path,
                                               std::u16string_view text);

}  // namespace velutrin::system
