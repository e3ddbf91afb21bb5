// The one general writer of the settings: a new record from a page, from the
// onboarding or from set-up is compared with the stored one, the system
// changes that differ are made, every value the hooks, engines and hotkey
// thread read is published, the record is saved, and the rest of the program
// is told what changed (the store itself tells the pages that the record
// changed, whoever saved it).
//
// Two applies never interleave, and the load-compare-save runs under the
// store's writers' lock, so a single-member editor (the sign-in token save)
// cannot be undone by a page that read the record earlier.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/app_config.h"
#include "config/settings_store.h"
#include "main/global_hotkey_state.h"

namespace velutrin::app {

// A function left empty belongs to a subsystem this build does not have yet.
struct ApplyPorts {
  std::function<Status(bool blocked)> set_touchpad_blocked;
  std::function<Status(bool enabled)> set_launch_on_startup;
  // May store the user's current flags into the record's backup.
  std::function<Status(config::AppConfig&)> apply_accessibility_shortcut_policy;
  std::function<void(const config::GeneralConfig&)> apply_hook_settings;
  std::function<void(const config::AppConfig&)> apply_autoswitch_settings;
  // Tells a running hotkey thread to register again; false when no thread
  // runs yet (it reads the published state when it starts) or the post failed.
  std::function<bool()> post_hotkeys_changed;
  std::function<void(const config::GeneralConfig&)> apply_mouse_remap_settings;
  // The clipboard's history switch and paste behaviour.
  std::function<void(const config::GeneralConfig&)> apply_clipboard_settings;
  // Later statistics events carry no account until the worker learns the new one.
  std::function<void()> clear_account_identity;
  std::function<void(std::string_view event)> track_event;
  std::function<void()> apply_voice_settings;
  std::function<Status(std::string_view event, std::string_view payload_json)> emit;
  std::function<void()> retitle_app_windows;
  std::function<Status()> refresh_tray_menu;
};

class SettingsApplier {
 public:
  SettingsApplier(config::SettingsStore& store, PublishedHotkeys& hotkeys, ApplyPorts ports);
  SettingsApplier(const SettingsApplier&) = delete;
  SettingsApplier& operator=(const SettingsApplier&) = delete;

  // Brings every running part in line with `record` (normalised and changed
  // in place) and saves it. A system change that fails keeps the stored value
  // of its own setting while every other step still runs and what succeeded
  // is saved; the first failure's text is returned. A save failure leaves the
  // published values in force and sends no notices.
  [[nodiscard]] Status apply(config::AppConfig& record);
  // The same for a page's edit: only the members that differ between `base`
  // (the record the page started from) and `edited` replace those of the
  // saved record, so what the tray or another window saved meanwhile stays.
  // `edited` becomes the record applied.
  [[nodiscard]] Status apply_changes(const config::AppConfig& base, config::AppConfig& edited);

  // Publication alone, for the record the program runs on before a settings
  // file exists or while it cannot be read.
  void publish(const config::AppConfig& record);

  [[nodiscard]] PublishedHotkeys& hotkeys() { return hotkeys_; }

 private:
  void publish_locked(const config::AppConfig& record, bool tell_hotkey_thread);
  [[nodiscard]] Status apply_locked(config::AppConfig& record, const config::AppConfig* base);

  config::SettingsStore& store_;
  PublishedHotkeys& hotkeys_;
  ApplyPorts ports_;
  std::mutex apply_mutex_;
};

// The onboarding's choices on top of the stored record: the interface
// language normalised, the theme "dark", "light" or "system", and the
// dictation switch (on also resets its hotkey to Ctrl+Shift with no key and
// turns cue sounds and clipboard restore on).
[[nodiscard]] config::AppConfig onboarding_record(config::AppConfig stored, std::string_view language,
                                                  std::string_view theme, bool voice_enabled);

}  // namespace velutrin::app
