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
  return [&store, &registry, &parameters](config::AppConfig& record) {
    const auto keep_in_file = [&store](const config::AccessibilityShortcutsBackup& read) {
      return store.update([&read](config::AppConfig& file) {
        add_missing(file.general.accessibility_shortcuts_backup, read);
        return ok();
      });
    };
    return system::apply_accessibility_shortcut_policy(record.general.disable_windows_accessibility_shortcuts_enabled,
                                                       record.general.accessibility_shortcuts_backup, registry,
                                                       parameters, keep_in_file);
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
