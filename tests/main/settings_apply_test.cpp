#include "main/settings_apply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/sleeper.h"
#include "config/defaults.h"
#include "config/normalize.h"
#include "config_test_ports.h"

namespace velutrin::app {
namespace {

using config::AppConfig;
using config::testing::FixedSystemLanguage;
using config::testing::MarkerProtector;

// Every saved change is announced by the store, so that each open page reads
// the saved record again.
constexpr const char* kConfigChanged = "settings changed";

// Every port records what it was asked, in one list, so a test can read the
// order as well as the calls.
class SettingsApplyTest : public ::testing::Test {
 protected:
  ApplyPorts ports() {
    ApplyPorts p;
    p.set_touchpad_blocked = [this](bool blocked) -> Status {
      calls.push_back(std::string("touchpad ") + (blocked ? "on" : "off"));
      if (touchpad_refusal) return fail(*touchpad_refusal);
      return ok();
    };
    p.set_launch_on_startup = [this](bool on) -> Status {
      calls.push_back(std::string("startup ") + (on ? "on" : "off"));
      return ok();
    };
    p.apply_accessibility_shortcut_policy = [this](AppConfig&) -> Status {
      calls.emplace_back("policy");
      return ok();
    };
    p.apply_hook_settings = [this](const config::GeneralConfig& g) {
      calls.emplace_back("hook");
      hook_ai = g.ai_hotkeys_enabled;
    };
    p.post_hotkeys_changed = [this] {
      calls.emplace_back("post 0x8015");
      return hotkey_thread_running;
    };
    p.apply_clipboard_settings = [this](const config::GeneralConfig& g) {
      calls.push_back(std::string("clipboard ") + (g.clipboard_history_enabled ? "on" : "off"));
    };
    p.clear_account_identity = [this] { calls.emplace_back("clear account"); };
    p.track_event = [this](std::string_view event) { calls.push_back("track " + std::string(event)); };
    p.apply_voice_settings = [this] { calls.emplace_back("voice"); };
    p.emit = [this](std::string_view event, std::string_view payload) -> Status {
      calls.push_back("emit " + std::string(event) + " " + std::string(payload));
      return ok();
    };
    p.retitle_app_windows = [this] { calls.emplace_back("retitle"); };
    p.refresh_tray_menu = [this]() -> Status {
      calls.emplace_back("refresh tray");
      return ok();
    };
    return p;
  }

  AppConfig stored_record() {
    AppConfig record = store.default_config();
    config::normalize_app_config(record);
    return record;
  }
  void store_record(const AppConfig& record) {
    ASSERT_TRUE(config::testing::write_record(store, record).has_value());
    calls.clear();
  }

  // Calls made after the record was published and saved: the notices.
  [[nodiscard]] std::vector<std::string> notices() const {
    std::vector<std::string> out;
    bool after = false;
    for (const auto& call : calls) {
      if (after) out.push_back(call);
      if (call.starts_with("clipboard ")) after = true;
    }
    return out;
  }

  config::testing::TempFolder folder;
  FixedSystemLanguage english{0x0409};
  MarkerProtector protector;
  SystemSleeper sleeper;
  config::SettingsStore store{folder.path(), english, protector, sleeper, [this] { calls.emplace_back(kConfigChanged); }};
  PublishedHotkeys hotkeys;
  std::vector<std::string> calls;
  std::optional<std::string> touchpad_refusal;
  bool hotkey_thread_running{true};
  bool hook_ai{true};
  SettingsApplier applier{store, hotkeys, ports()};
};

TEST_F(SettingsApplyTest, UnchangedRecordRepublishesRewritesAndSendsNoNotice) {
  store_record(stored_record());
  const auto before = std::filesystem::last_write_time(store.settings_path());
  AppConfig record = stored_record();
  ASSERT_TRUE(applier.apply(record).has_value());
  EXPECT_EQ(calls, (std::vector<std::string>{"hook", "post 0x8015", "clipboard on"}));
  EXPECT_GE(std::filesystem::last_write_time(store.settings_path()), before);
  EXPECT_EQ(store.load(), record);
}

// One table for the notices that follow a saved change.
TEST_F(SettingsApplyTest, NoticesFollowWhatChanged) {
  struct Case {
    const char* name;
    std::function<void(config::GeneralConfig&)> change;
    std::vector<std::string> notices;
  };
  const std::vector<Case> cases{
      {"language", [](auto& g) { g.ui_language = "ru"; },
       {kConfigChanged, "emit app-language-changed \"ru\"", "retitle", "refresh tray"}},
      {"screenshots only", [](auto& g) { g.screenshots_enabled = false; }, {kConfigChanged, "refresh tray"}},
      {"theme", [](auto& g) { g.theme = "dark"; }, {kConfigChanged, "emit app-theme-changed \"dark\""}},
      {"token cleared", [](auto& g) { g.api_token.clear(); },
       {kConfigChanged, "clear account", "track account_disconnected"}},
      {"token replaced", [](auto& g) { g.api_token = "other"; }, {kConfigChanged, "clear account"}},
      // The tray names the dictation chord, so it follows that too.
      {"dictation key", [](auto& g) { g.voice_hotkey_vk = 0x56; }, {kConfigChanged, "voice", "refresh tray"}},
      {"cue sounds alone", [](auto& g) { g.voice_dictation_sounds_enabled = false; }, {kConfigChanged, "voice"}},
      {"a switch the tray does not show", [](auto& g) { g.clipboard_utm_cleanup = !g.clipboard_utm_cleanup; },
       {kConfigChanged}},
      // Every shortcut the tray shows, and every switch that turns one on,
      // reaches the menu at once, not at the next language change.
      {"screenshot chord", [](auto& g) {
         g.screenshot_hotkey_ctrl = true;
         g.screenshot_hotkey_shift = true;
         g.screenshot_hotkey_vk = 'S';
       }, {kConfigChanged, "refresh tray"}},
      {"screenshot hotkey switch", [](auto& g) { g.screenshot_hotkey_enabled = false; },
       {kConfigChanged, "refresh tray"}},
      {"editor chord", [](auto& g) { g.alt_y_hotkey_vk = 'K'; }, {kConfigChanged, "refresh tray"}},
      {"correction chord", [](auto& g) { g.alt_n_hotkey_shift = true; }, {kConfigChanged, "refresh tray"}},
      {"AI hotkeys switch", [](auto& g) { g.ai_hotkeys_enabled = false; }, {kConfigChanged, "refresh tray"}},
      {"history chord", [](auto& g) { g.clipboard_history_hotkey_vk = 'V'; }, {kConfigChanged, "refresh tray"}},
      {"history switch", [](auto& g) { g.clipboard_history_enabled = !g.clipboard_history_enabled; },
       {kConfigChanged, "refresh tray"}},
      {"history hotkeys switch", [](auto& g) { g.clipboard_history_hotkeys_enabled = false; },
       {kConfigChanged, "refresh tray"}},
      {"remap hotkeys switch", [](auto& g) { g.remap_hotkeys_enabled = false; }, {kConfigChanged, "refresh tray"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig old = stored_record();
    old.general.api_token = "secret";
    store_record(old);
    calls.clear();
    AppConfig record = old;
    c.change(record.general);
    ASSERT_TRUE(applier.apply(record).has_value());
    EXPECT_EQ(notices(), c.notices);
  }
}

// The tray locks the touchpad; the settings page still holds the record it
// read before and changes an unrelated switch. The page's save changes only
// that switch: the touchpad stays locked, and no system change is made.
TEST_F(SettingsApplyTest, APageSaveChangesOnlyWhatThePageChanged) {
  store_record(stored_record());
  const AppConfig page_copy = store.load();
  ASSERT_TRUE(store.update([](AppConfig& record) -> Status {
    record.general.block_touchpad = true;  // the tray's toggle
    return ok();
  }));
  EXPECT_EQ(calls, (std::vector<std::string>{kConfigChanged})) << "the tray's change reaches the pages";
  calls.clear();

  AppConfig edited = page_copy;
  edited.general.force_capslock_off_enabled = !page_copy.general.force_capslock_off_enabled;
  ASSERT_TRUE(applier.apply_changes(page_copy, edited).has_value());
  const AppConfig saved = store.load();
  EXPECT_TRUE(saved.general.block_touchpad);
  EXPECT_EQ(saved.general.force_capslock_off_enabled, edited.general.force_capslock_off_enabled);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "touchpad off"), 0);
  EXPECT_EQ(edited, saved) << "the record applied is the one saved";

  // A key the page turned on and off again before any answer ends as the
  // page left it: each save names the copy it was made from.
  const AppConfig on_copy = store.load();
  AppConfig on = on_copy;
  on.general.theme = "dark";
  ASSERT_TRUE(applier.apply_changes(on_copy, on).has_value());
  AppConfig off = on;
  off.general.theme = "system";
  ASSERT_TRUE(applier.apply_changes(on, off).has_value());
  EXPECT_EQ(store.load().general.theme, "system");
}

// Every maker of a settings change saves through the store, so every open
// page hears of it once; a page still holding the record it read before then
// saves an unrelated switch, which keeps that change and touches the system
// in no way. Each case changes the record the way its sender does.
TEST_F(SettingsApplyTest, EverySendersChangeReachesThePagesAndSurvivesTheirNextSave) {
  const auto through_store = [this](std::function<void(config::GeneralConfig&)> change) {
    return [this, change] {
      return store.update([&](AppConfig& record) -> Status {
        change(record.general);
        return ok();
      });
    };
  };
  const auto from_another_page = [this](std::function<void(config::GeneralConfig&)> change) {
    return [this, change]() -> Status {
      const AppConfig copy = store.load();
      AppConfig edited = copy;
      change(edited.general);
      return applier.apply_changes(copy, edited);
    };
  };
  struct Case {
    const char* sender;
    std::function<Status()> save;
  };
  const std::vector<Case> cases{
      {"the tray's touchpad lock", through_store([](auto& g) { g.block_touchpad = !g.block_touchpad; })},
      {"the sign-in's token", through_store([](auto& g) { g.api_token = "signed in"; })},
      {"dictation on after the model install", through_store([](auto& g) { g.voice_enabled = !g.voice_enabled; })},
      {"the touchpad restore that failed", through_store([](auto& g) { g.block_touchpad = false; })},
      {"a second settings window", from_another_page([](auto& g) { g.theme = g.theme == "dark" ? "light" : "dark"; })},
      {"a hotkey captured on another page", from_another_page([](auto& g) { g.alt_y_hotkey_vk = 0x4A; })},
      {"the onboarding",
       [this]() -> Status {
         AppConfig record = onboarding_record(store.load(), "ru", "dark", true);
         return applier.apply(record);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sender);
    AppConfig start = stored_record();
    start.general.block_touchpad = true;
    store_record(start);
    const AppConfig page_copy = store.load();
    ASSERT_TRUE(c.save().has_value());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kConfigChanged), 1) << "the pages hear of it once";
    AppConfig expected = store.load();
    ASSERT_NE(expected, page_copy) << "the sender changed nothing";

    calls.clear();
    AppConfig edited = page_copy;
    edited.general.force_capslock_off_enabled = !page_copy.general.force_capslock_off_enabled;
    ASSERT_TRUE(applier.apply_changes(page_copy, edited).has_value());
    expected.general.force_capslock_off_enabled = edited.general.force_capslock_off_enabled;
    EXPECT_EQ(store.load(), expected) << "the page's save undid the sender's change";
    for (const auto& call : calls) {
      EXPECT_FALSE(call.starts_with("touchpad") || call.starts_with("startup") || call == "policy") << call;
    }
  }
}

// After an unreadable file the program runs on the defaults, which are not
// the user's choices: a page's save of another switch makes no system change.
TEST_F(SettingsApplyTest, AfterAnUnreadableFileAPageSaveMakesNoSystemChange) {
  std::filesystem::create_directories(store.settings_path().parent_path());
  {
    std::ofstream(store.settings_path(), std::ios::binary) << "{";
  }
  std::filesystem::resize_file(store.settings_path(), config::kSettingsFileMaxBytes + 1);
  const AppConfig page_copy = store.load();
  AppConfig edited = page_copy;
  edited.general.theme = "dark";
  const ScopedLogCapture log;
  ASSERT_TRUE(applier.apply_changes(page_copy, edited).has_value());
  for (const auto& call : calls) {
    EXPECT_FALSE(call.starts_with("touchpad") || call.starts_with("startup") || call == "policy") << call;
  }
  EXPECT_EQ(store.load().general.theme, "dark");
  EXPECT_EQ(std::filesystem::file_size(store.bad_copy_path()), config::kSettingsFileMaxBytes + 1);
}

TEST_F(SettingsApplyTest, ScreenshotHotkeyIsPublishedOffWhileScreenshotsAreOff) {
  store_record(stored_record());
  AppConfig record = stored_record();
  record.general.screenshots_enabled = false;
  record.general.screenshot_hotkey_enabled = true;
  ASSERT_TRUE(applier.apply(record).has_value());
  EXPECT_FALSE(hotkeys.current()->screenshot_hotkey_enabled);
  EXPECT_EQ(*hotkeys.current(), GlobalHotkeyState::from_config(record.general));
}

TEST_F(SettingsApplyTest, HotkeyThreadNotRunningIsTriedOnceAndNothingElseDepends) {
  hotkey_thread_running = false;
  store_record(stored_record());
  AppConfig record = stored_record();
  record.general.ai_hotkeys_enabled = false;
  ASSERT_TRUE(applier.apply(record).has_value());
  EXPECT_FALSE(hotkeys.current()->ai_hotkeys_enabled);
  EXPECT_FALSE(hook_ai);
}

TEST_F(SettingsApplyTest, BackupIsKeptWhenThePageSendsItEmpty) {
  AppConfig old = stored_record();
  old.general.accessibility_shortcuts_backup.sticky_keys_flags = "510";
  old.general.accessibility_shortcuts_backup.toggle_keys_flags = "63";
  store_record(old);
  AppConfig record = stored_record();
  ASSERT_TRUE(applier.apply(record).has_value());
  EXPECT_EQ(store.load().general.accessibility_shortcuts_backup, old.general.accessibility_shortcuts_backup);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "policy"), 0);
}

// A refused touchpad change keeps the stored switch; everything else the
// page changed still takes effect and is saved, and the page hears why.
TEST_F(SettingsApplyTest, RefusedSystemChangeKeepsItsOwnValueAndTheRestIsSaved) {
  store_record(stored_record());
  touchpad_refusal = "A touchpad operation is already running.";
  AppConfig record = stored_record();
  record.general.block_touchpad = true;
  record.general.theme = "light";
  const auto applied = applier.apply(record);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error(), "A touchpad operation is already running.");
  const AppConfig saved = store.load();
  EXPECT_FALSE(saved.general.block_touchpad);
  EXPECT_EQ(saved.general.theme, "light");
  EXPECT_EQ(notices(), (std::vector<std::string>{kConfigChanged, "emit app-theme-changed \"light\""}));
}

TEST_F(SettingsApplyTest, SaveFailureKeepsThePublishedValuesAndSendsNoNotice) {
  store_record(stored_record());
  // The token cannot be protected: the save fails before it writes.
  protector.fail_protect = true;
  AppConfig record = stored_record();
  record.general.api_token = "token";
  record.general.ai_hotkeys_enabled = false;
  record.general.theme = "dark";
  EXPECT_FALSE(applier.apply(record).has_value());
  EXPECT_FALSE(hotkeys.current()->ai_hotkeys_enabled);
  EXPECT_TRUE(notices().empty());
}

TEST_F(SettingsApplyTest, RefreshFailureIsLoggedAndTheApplySucceeds) {
  store_record(stored_record());
  ApplyPorts p = ports();
  p.refresh_tray_menu = []() -> Status { return fail("tray icon not found"); };
  SettingsApplier failing{store, hotkeys, std::move(p)};
  const ScopedLogCapture log;
  AppConfig record = stored_record();
  record.general.screenshots_enabled = false;
  EXPECT_TRUE(failing.apply(record).has_value());
  EXPECT_TRUE(log.contains("[velutrin] failed to refresh tray menu: tray icon not found"));
}

TEST(OnboardingRecord, ThemeLanguageAndDictationChoices) {
  const AppConfig stored = config::default_app_config("en");
  EXPECT_EQ(onboarding_record(stored, "ru", " Dark ", false).general.theme, "dark");
  EXPECT_EQ(onboarding_record(stored, "ru", "blue", false).general.theme, "system");
  EXPECT_EQ(onboarding_record(stored, " DE ", "light", false).general.ui_language, "de");

  AppConfig alt_letter = stored;
  alt_letter.general.voice_hotkey_alt_enabled = true;
  alt_letter.general.voice_hotkey_ctrl_enabled = false;
  alt_letter.general.voice_hotkey_shift_enabled = false;
  alt_letter.general.voice_hotkey_vk = 0x56;
  alt_letter.general.voice_hotkey_scan_code = 0x2F;
  alt_letter.general.voice_live_mode_enabled = true;
  const auto on = onboarding_record(alt_letter, "en", "system", true).general;
  EXPECT_TRUE(on.voice_hotkey_ctrl_enabled);
  EXPECT_FALSE(on.voice_hotkey_alt_enabled);
  EXPECT_TRUE(on.voice_hotkey_shift_enabled);
  EXPECT_EQ(on.voice_hotkey_vk, 0U);
  EXPECT_EQ(on.voice_hotkey_scan_code, 0U);
  EXPECT_TRUE(on.voice_live_mode_enabled);
  const auto off = onboarding_record(alt_letter, "en", "system", false).general;
  EXPECT_FALSE(off.voice_enabled);
  EXPECT_EQ(off.voice_hotkey_vk, 0x56U);
}

TEST_F(SettingsApplyTest, FirstOnboardingLeavesTheAccessibilityPolicyForTheNextStart) {
  AppConfig record = onboarding_record(store.load(), "en", "dark", true);
  ASSERT_TRUE(applier.apply(record).has_value());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "policy"), 0);
  EXPECT_TRUE(store.exists());
}

}  // namespace
}  // namespace velutrin::app
