// A settings file the program cannot read holds the user's choices all the
// same. The program runs on the defaults, and neither at this start nor
// after the user's next save, nor at the starts after it, does it carry
// those defaults into the system (start with Windows, the accessibility
// shortcuts, the touchpad) before the user saves that setting: the real
// store, apply step and set-up, with the real accessibility policy over the
// simulated registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/settings_apply.h"
#include "main/settings_file_check.h"
#include "main/setup_sequence.h"
#include "settings_over_sim_registry.h"
#include "system/accessibility_policy.h"

namespace velutrin::app {
namespace {

using config::AppConfig;

const std::u16string kSticky = u"Control Panel\\Accessibility\\StickyKeys";

class SettingsAfterAnUnreadableFile : public ::testing::Test, protected testing::SettingsOverSimRegistry {
 protected:
  SettingsAfterAnUnreadableFile() {
    // What the policy left in the system while the user's file still held
    // their own flags in its backup: the shortcut off.
    registry.put(kSticky, u"Flags", platform::registry_text_value(u"258"));
    std::filesystem::create_directories(store.settings_path().parent_path());
    { std::ofstream(store.settings_path(), std::ios::binary) << "{"; }
    std::filesystem::resize_file(store.settings_path(), config::kSettingsFileMaxBytes + 1);
  }

  Status accessibility_policy(AppConfig& record) {
    system_changes.emplace_back("accessibility policy");
    return system::apply_accessibility_shortcut_policy(record.general.disable_windows_accessibility_shortcuts_enabled,
                                                       record.general.accessibility_shortcuts_backup, registry,
                                                       session);
  }
  ApplyPorts ports() {
    ApplyPorts p;
    p.set_touchpad_blocked = [this](bool blocked) -> Status {
      system_changes.push_back(std::string("touchpad ") + (blocked ? "blocked" : "free"));
      return ok();
    };
    p.set_launch_on_startup = [this](bool on) -> Status {
      system_changes.push_back(std::string("start with Windows ") + (on ? "on" : "off"));
      return ok();
    };
    p.apply_accessibility_shortcut_policy = [this](AppConfig& record) { return accessibility_policy(record); };
    return p;
  }

  // One start of the program, as the composition root assembles it.
  void start() {
    SetupSteps steps;
    add_settings_steps(steps, store, applier);
    steps.apply_accessibility_shortcut_policy = [this](AppConfig& record) { return accessibility_policy(record); };
    steps.set_launch_on_startup = [this](bool on) -> Status {
      system_changes.push_back(std::string("start with Windows ") + (on ? "on" : "off"));
      return ok();
    };
    steps.restore_touchpad_block = [this]() -> Result<OwnedThread> {
      system_changes.emplace_back("touchpad blocked");
      return OwnedThread{"touchpad", Thread(), [] {}};
    };
    OwnedThreads threads;
    ASSERT_TRUE(setup_application({.core_mode = true}, steps, threads).has_value());
    threads.stop_all();
  }

  // A change made on the settings page, which read the record earlier.
  void page_save(const std::function<void(config::GeneralConfig&)>& change) {
    const AppConfig page_copy = store.load();
    AppConfig edited = page_copy;
    change(edited.general);
    ASSERT_TRUE(applier.apply_changes(page_copy, edited).has_value());
  }

  std::vector<std::string> system_changes;
  SettingsApplier applier{store, hotkeys, ports()};
};

TEST_F(SettingsAfterAnUnreadableFile, NoSystemSettingChangesUntilTheUserSavesIt) {
  start();
  EXPECT_EQ(system_changes, std::vector<std::string>{}) << "the start on the defaults";

  page_save([](config::GeneralConfig& g) { g.theme = "dark"; });
  EXPECT_EQ(system_changes, std::vector<std::string>{}) << "the save of another setting";
  ASSERT_TRUE(std::filesystem::exists(store.bad_copy_path()));

  start();
  EXPECT_EQ(system_changes, std::vector<std::string>{}) << "the next start, on the file that save wrote";
  EXPECT_EQ(registry.get(kSticky, u"Flags"), platform::registry_text_value(u"258"));
  EXPECT_EQ(store.load().general.accessibility_shortcuts_backup, config::AccessibilityShortcutsBackup{})
      << "the program's own flags were kept as the user's";
  EXPECT_EQ(store.load().general.theme, "dark");

  // Start with Windows, saved by the user: from now on it is theirs, at
  // every start; the others still wait for the user.
  page_save([](config::GeneralConfig& g) { g.launch_on_windows_startup_enabled = false; });
  EXPECT_EQ(system_changes, std::vector<std::string>{"start with Windows off"});
  system_changes.clear();
  start();
  EXPECT_EQ(system_changes, std::vector<std::string>{"start with Windows off"});
}

}  // namespace
}  // namespace velutrin::app
