#include "main/settings_apply.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/log.h"
#include "common/strict_json.h"
#include "config/normalize.h"
#include "config/record_changes.h"
#include "config/ui_language.h"
#include "shell/tray_menu.h"
#include "system/accessibility_policy.h"

namespace velutrin::app {
namespace {

bool backup_empty(const config::AccessibilityShortcutsBackup& backup) {
  return !backup.sticky_keys_flags && !backup.keyboard_response_flags && !backup.toggle_keys_flags;
}

// The flags the policy read from the registry in this apply, before it
// wrote its own over them: those of `now` that `was` did not hold.
config::AccessibilityShortcutsBackup read_by_the_policy(const config::AccessibilityShortcutsBackup& was,
                                                        const config::AccessibilityShortcutsBackup& now) {
  config::AccessibilityShortcutsBackup read;
  for (auto field : {&config::AccessibilityShortcutsBackup::sticky_keys_flags,
                     &config::AccessibilityShortcutsBackup::keyboard_response_flags,
                     &config::AccessibilityShortcutsBackup::toggle_keys_flags}) {
    if (!(was.*field)) read.*field = now.*field;
  }
  return read;
}

// `kept` with the flags of `read` it does not hold yet.
config::AccessibilityShortcutsBackup with_read_flags(config::AccessibilityShortcutsBackup kept,
                                                     const config::AccessibilityShortcutsBackup& read) {
  for (auto field : {&config::AccessibilityShortcutsBackup::sticky_keys_flags,
                     &config::AccessibilityShortcutsBackup::keyboard_response_flags,
                     &config::AccessibilityShortcutsBackup::toggle_keys_flags}) {
    if (!(kept.*field)) kept.*field = read.*field;
  }
  return kept;
}

bool voice_settings_differ(const config::GeneralConfig& a, const config::GeneralConfig& b) {
  // The cue-sound switch travels with the others: dictation only learns it
  // through this call.
  return a.voice_enabled != b.voice_enabled || a.voice_hotkey_ctrl_enabled != b.voice_hotkey_ctrl_enabled ||
         a.voice_hotkey_alt_enabled != b.voice_hotkey_alt_enabled ||
         a.voice_hotkey_shift_enabled != b.voice_hotkey_shift_enabled || a.voice_hotkey_vk != b.voice_hotkey_vk ||
         a.voice_hotkey_scan_code != b.voice_hotkey_scan_code ||
         a.voice_live_mode_enabled != b.voice_live_mode_enabled ||
         a.voice_dictation_sounds_enabled != b.voice_dictation_sounds_enabled;
}

void keep_first(std::optional<std::string>& first, const Status& status) {
  if (!status && !first) first = status.error();
}

std::string lower_trimmed(std::string_view text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

SettingsApplier::SettingsApplier(config::SettingsStore& store, PublishedHotkeys& hotkeys, ApplyPorts ports)
    : store_(store), hotkeys_(hotkeys), ports_(std::move(ports)) {}

void SettingsApplier::publish(const config::AppConfig& record) {
  const std::lock_guard lock(apply_mutex_);
  publish_locked(record, false);
}

void SettingsApplier::publish_locked(const config::AppConfig& record, bool tell_hotkey_thread) {
  const auto& general = record.general;
  if (ports_.apply_hook_settings) ports_.apply_hook_settings(general);
  if (ports_.apply_autoswitch_settings) ports_.apply_autoswitch_settings(record);
  hotkeys_.publish(GlobalHotkeyState::from_config(general));
  if (tell_hotkey_thread && ports_.post_hotkeys_changed) (void)ports_.post_hotkeys_changed();
  if (ports_.apply_mouse_remap_settings) ports_.apply_mouse_remap_settings(general);
  if (ports_.apply_clipboard_settings) ports_.apply_clipboard_settings(general);
}

Status SettingsApplier::apply(config::AppConfig& record) {
  const std::lock_guard lock(apply_mutex_);
  return apply_locked(record, nullptr);
}

Status SettingsApplier::apply_changes(const config::AppConfig& base, config::AppConfig& edited) {
  const std::lock_guard lock(apply_mutex_);
  return apply_locked(edited, &base);
}

Status SettingsApplier::apply_locked(config::AppConfig& record, const config::AppConfig* base) {
  config::normalize_app_config(record);
  config::AppConfig stored;
  std::optional<std::string> first_failure;
  config::AccessibilityShortcutsBackup replaced_in_registry;
  // What goes back into the registry after the save: the flags the policy
  // read, should the file not keep them, or all the user's own when the
  // switch stays off after the policy failed part-way.
  std::optional<config::AccessibilityShortcutsBackup> put_back;
  const Status saved = store_.update([&](config::AppConfig& file) -> Status {
    stored = file;
    if (base != nullptr) {
      // Both copies pass the same normalisation, so only the page's own
      // edits count as changes.
      config::AppConfig started_from = *base;
      config::normalize_app_config(started_from);
      record = config::with_changes_of(stored, started_from, record);
      config::normalize_app_config(record);
    }
    auto& now = record.general;
    const auto& was = stored.general;
    // The user's own flags are the program's to keep: only the policy run
    // below changes them, never a record a page sends, which may hold none
    // or ones put back long ago.
    now.accessibility_shortcuts_backup = was.accessibility_shortcuts_backup;
    if (now.block_touchpad != was.block_touchpad && ports_.set_touchpad_blocked) {
      const Status changed = ports_.set_touchpad_blocked(now.block_touchpad);
      keep_first(first_failure, changed);
      if (!changed) now.block_touchpad = was.block_touchpad;
    }
    if (now.launch_on_windows_startup_enabled != was.launch_on_windows_startup_enabled &&
        ports_.set_launch_on_startup) {
      const Status changed = ports_.set_launch_on_startup(now.launch_on_windows_startup_enabled);
      keep_first(first_failure, changed);
      if (!changed) now.launch_on_windows_startup_enabled = was.launch_on_windows_startup_enabled;
    }
    if ((now.disable_windows_accessibility_shortcuts_enabled != was.disable_windows_accessibility_shortcuts_enabled ||
         now.accessibility_shortcuts_backup != was.accessibility_shortcuts_backup) &&
        ports_.apply_accessibility_shortcut_policy) {
      const Status changed = ports_.apply_accessibility_shortcut_policy(record);
      keep_first(first_failure, changed);
      if (now.disable_windows_accessibility_shortcuts_enabled) {
        replaced_in_registry = read_by_the_policy(was.accessibility_shortcuts_backup, now.accessibility_shortcuts_backup);
      }
      if (!changed) {
        // The switch stays as it was, but a step that failed part-way may
        // have left the policy's values in the registry: the user's own
        // flags it read stay in the file beside the ones kept before, and
        // go back into the registry below.
        now.disable_windows_accessibility_shortcuts_enabled = was.disable_windows_accessibility_shortcuts_enabled;
        now.accessibility_shortcuts_backup = with_read_flags(was.accessibility_shortcuts_backup, replaced_in_registry);
        if (!now.disable_windows_accessibility_shortcuts_enabled) put_back = now.accessibility_shortcuts_backup;
      }
    }
    publish_locked(record, true);
    file = record;
    return ok();
  });
  // The user's own flags reached no file, or the switch stays off after the
  // policy failed part-way: the registry gets them back now, or it would
  // keep the policy's values while nothing turns them off.
  if (!saved && !put_back) put_back = replaced_in_registry;
  if (put_back && !backup_empty(*put_back) && ports_.apply_accessibility_shortcut_policy) {
    config::AppConfig restore = record;
    restore.general.disable_windows_accessibility_shortcuts_enabled = false;
    restore.general.accessibility_shortcuts_backup = *put_back;
    const Status restored = ports_.apply_accessibility_shortcut_policy(restore);
    if (!restored) {
      log_line(std::string(saved ? "the user's own accessibility shortcut flags could not be put back: "
                                 : "the user's own accessibility shortcut flags could not be saved nor put back: ") +
               restored.error());
    }
    // What went back is the user's registry again; what did not stays in the
    // file, and the next start puts it back.
    const auto& left = restore.general.accessibility_shortcuts_backup;
    if (saved && left != *put_back) {
      const Status forgotten = store_.update([&](config::AppConfig& file) {
        system::forget_put_back_flags(file.general.accessibility_shortcuts_backup, *put_back, left);
        return ok();
      });
      if (forgotten) {
        system::forget_put_back_flags(record.general.accessibility_shortcuts_backup, *put_back, left);
      } else {
        log_line("the user's own accessibility shortcut flags were put back, but the settings file still holds them: " +
                 forgotten.error());
      }
    }
  }
  if (!saved) return fail(first_failure.value_or(saved.error()));

  const auto& now = record.general;
  const auto& was = stored.general;
  if (now.api_token != was.api_token) {
    if (ports_.clear_account_identity) ports_.clear_account_identity();
    if (now.api_token.empty() && ports_.track_event) ports_.track_event("account_disconnected");
  }
  if (voice_settings_differ(now, was) && ports_.apply_voice_settings) ports_.apply_voice_settings();
  if (now.ui_language != was.ui_language) {
    if (ports_.emit) (void)ports_.emit("app-language-changed", Json(now.ui_language).dump());
    if (ports_.retitle_app_windows) ports_.retitle_app_windows();
  }
  // Whatever the menu shows follows at once: a shortcut, its switch, the
  // language, the touchpad lock.
  if (shell::tray_menu_changes(stored, record) && ports_.refresh_tray_menu) {
    if (auto refreshed = ports_.refresh_tray_menu(); !refreshed) {
      log_line("failed to refresh tray menu: " + refreshed.error());
    }
  }
  if (now.theme != was.theme && ports_.emit) (void)ports_.emit("app-theme-changed", Json(now.theme).dump());
  if (first_failure) return fail(*first_failure);
  return ok();
}

config::AppConfig onboarding_record(config::AppConfig stored, std::string_view language, std::string_view theme,
                                    bool voice_enabled) {
  auto& general = stored.general;
  general.ui_language = config::normalize_ui_language(language);
  const std::string picked = lower_trimmed(theme);
  general.theme = (picked == "dark" || picked == "light" || picked == "system") ? picked : "system";
  general.voice_enabled = voice_enabled;
  if (voice_enabled) {
    general.voice_hotkey_vk = 0;
    general.voice_hotkey_scan_code = 0;
    general.voice_hotkey_ctrl_enabled = true;
    general.voice_hotkey_alt_enabled = false;
    general.voice_hotkey_shift_enabled = true;
    general.voice_dictation_sounds_enabled = true;
    general.voice_restore_clipboard = true;
  }
  return stored;
}

}  // namespace velutrin::app
