#include "main/accessibility_policy_binding.h"

#include "system/accessibility_policy.h"

namespace velutrin::app {
namespace {

// Fields already in the file stay: the first values saved are the user's.
void add_missing(config::AccessibilityShortcutsBackup& stored, const config::AccessibilityShortcutsBackup& read) {
  for (auto field : {&config::AccessibilityShortcutsBackup::sticky_keys_flags,
                     &config::AccessibilityShortcutsBackup::keyboard_response_flags,
                     &config::AccessibilityShortcutsBackup::toggle_keys_flags}) {
    if (!(stored.*field)) stored.*field = read.*field;
  }
}

}  // namespace

AccessibilityPolicyStep setup_accessibility_policy(config::SettingsStore& store, platform::Registry& registry,
                                                   platform::AccessibilityParameters& parameters) {
  // The set-up saves its record only in the apply step after this one, and a
  // quit may come between them: the flags go into the file at once.
  return [&store, &registry, &parameters](config::AppConfig& record) -> Status {
    const auto keep_in_file = [&store](const config::AccessibilityShortcutsBackup& read) {
      return store.update([&read](config::AppConfig& file) {
        add_missing(file.general.accessibility_shortcuts_backup, read);
        return ok();
      });
    };
    const config::AccessibilityShortcutsBackup before = record.general.accessibility_shortcuts_backup;
    const Status applied = system::apply_accessibility_shortcut_policy(
        record.general.disable_windows_accessibility_shortcuts_enabled, record.general.accessibility_shortcuts_backup,
        registry, parameters, keep_in_file);
    const auto& after = record.general.accessibility_shortcuts_backup;
    if (record.general.disable_windows_accessibility_shortcuts_enabled || after == before) return applied;
    // The flags put back leave the file at once, or the next start would
    // write them again over what the user sets in Windows meanwhile.
    const Status forgotten = store.update([&before, &after](config::AppConfig& file) {
      system::forget_put_back_flags(file.general.accessibility_shortcuts_backup, before, after);
      return ok();
    });
    if (!applied) return applied;
    if (!forgotten) {
      return fail("the user's own accessibility shortcut flags were put back, but the settings file still holds them: " +
                  forgotten.error());
    }
    return ok();
  };
}

AccessibilityPolicyStep apply_step_accessibility_policy(platform::Registry& registry,
                                                        platform::AccessibilityParameters& parameters) {
  // Runs inside the apply step's own save, which stores the flags with the
  // record and puts them back into the registry when it cannot.
  return [&registry, &parameters](config::AppConfig& record) {
    return system::apply_accessibility_shortcut_policy(record.general.disable_windows_accessibility_shortcuts_enabled,
                                                       record.general.accessibility_shortcuts_backup, registry,
                                                       parameters);
  };
}

}  // namespace velutrin::app
