// The user's own accessibility-shortcut flags survive whatever ends the step
// that replaces them: a quit during the set-up, a settings file that cannot
// be written. Either they are in the file before the registry changes, or
// the registry gets them back. The real store, apply step and set-up, with
// the real policy over the simulated registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_handles/file_writes_limited.h"
#include "main/accessibility_policy_binding.h"
#include "main/settings_apply.h"
#include "main/settings_file_check.h"
#include "main/setup_sequence.h"
#include "settings_over_sim_registry.h"

namespace velutrin::app {
namespace {

using config::AppConfig;

const std::u16string kSticky = u"Control Panel\\Accessibility\\StickyKeys";

// The user's registry with their own Sticky Keys flags, the store and the
// apply step over it.
struct UserFlags : testing::SettingsOverSimRegistry {
  UserFlags() { registry.put(kSticky, u"Flags", platform::registry_text_value(u"510")); }

  // The Sticky Keys flags as the registry holds them, as text.
  [[nodiscard]] std::string sticky() const {
    const auto value = registry.get(kSticky, u"Flags");
    if (!value || value->type != platform::kRegSz) return "<no text>";
    std::string text;
    for (std::size_t i = 0; i + 1 < value->bytes.size() && value->bytes[i] != 0; i += 2) {
      text += static_cast<char>(value->bytes[i]);
    }
    return text;
  }

  ApplyPorts ports() {
    ApplyPorts p;
    p.apply_accessibility_shortcut_policy = apply_step_accessibility_policy(registry, session);
    return p;
  }

  // A change made on the settings page.
  Status page_save(bool disable_shortcuts) {
    const AppConfig page_copy = store.load();
    AppConfig edited = page_copy;
    edited.general.disable_windows_accessibility_shortcuts_enabled = disable_shortcuts;
    return applier.apply_changes(page_copy, edited);
  }

  // One start of the program with the settings file as it is.
  void start() {
    SetupSteps steps;
    add_settings_steps(steps, store, applier);
    steps.apply_accessibility_shortcut_policy = setup_accessibility_policy(store, registry, session);
    OwnedThreads threads;
    const auto outcome = setup_application({.core_mode = true}, steps, threads);
    threads.stop_all();
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
  }

  // The user changes the Sticky Keys flags in Windows' own settings.
  void user_sets_sticky(std::u16string_view flags) {
    registry.put(kSticky, u"Flags", platform::registry_text_value(flags));
  }

  void store_switch(bool disable_shortcuts) {
    ASSERT_TRUE(store.update([disable_shortcuts](AppConfig& file) {
      file.general.disable_windows_accessibility_shortcuts_enabled = disable_shortcuts;
      return ok();
    }).has_value());
  }

  [[nodiscard]] std::optional<std::string> kept_sticky() {
    return store.load().general.accessibility_shortcuts_backup.sticky_keys_flags;
  }

  SettingsApplier applier{store, hotkeys, ports()};
};

class AccessibilityFlagsKept : public ::testing::Test, protected UserFlags {};

// The first onboarding leaves the policy for the next start; that start is
// asked to quit (a later launch's --quit-app, the session's end) just as the
// policy has run.
TEST_F(AccessibilityFlagsKept, AQuitRightAfterTheSetupsPolicyStepKeepsThemInTheFile) {
  ASSERT_TRUE(store.update([](AppConfig& file) {
    file.general.disable_windows_accessibility_shortcuts_enabled = true;
    return ok();
  }).has_value());

  SetupSteps steps;
  add_settings_steps(steps, store, applier);
  bool policy_ran = false;
  steps.apply_accessibility_shortcut_policy = [&, policy = setup_accessibility_policy(store, registry, session)](
                                                  AppConfig& record) {
    policy_ran = true;
    return policy(record);
  };
  steps.quit_requested = [&] { return policy_ran; };
  OwnedThreads threads;
  const auto outcome = setup_application({.core_mode = true}, steps, threads);
  threads.stop_all();
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  ASSERT_EQ(*outcome, StartupOutcome::quit);
  ASSERT_TRUE(policy_ran);

  EXPECT_EQ(store.load().general.accessibility_shortcuts_backup.sticky_keys_flags, std::optional<std::string>("510"))
      << "registry: " << sticky();
  ASSERT_TRUE(page_save(false).has_value());
  EXPECT_EQ(sticky(), "510") << "the user turned the policy off";
}

// The switch turned on while the settings file cannot be written (a full
// disk): the change is refused, and the registry holds the user's own flags
// as before, not the policy's with nothing saved to put back.
TEST_F(AccessibilityFlagsKept, TurningThePolicyOnOnAFullDiskLeavesThemInTheRegistry) {
  ASSERT_TRUE(store.update([](AppConfig& file) {
    file.general.disable_windows_accessibility_shortcuts_enabled = false;
    return ok();
  }).has_value());
  Status saved = ok();
  {
    const test_support::FileWritesLimited disk_full(64);
    saved = page_save(true);
  }
  ASSERT_FALSE(saved.has_value()) << "a settings file was written past the limit";
  EXPECT_FALSE(store.load().general.disable_windows_accessibility_shortcuts_enabled);
  EXPECT_EQ(sticky(), "510") << "the registry after the refused change";

  // With room again the same change goes through, and back.
  ASSERT_TRUE(page_save(true).has_value());
  EXPECT_EQ(sticky(), "506");
  EXPECT_EQ(store.load().general.accessibility_shortcuts_backup.sticky_keys_flags, std::optional<std::string>("510"));
  ASSERT_TRUE(page_save(false).has_value());
  EXPECT_EQ(sticky(), "510");
}

// The switch turned on while a later step of the policy fails (a registry
// key it cannot write, the session refusing the live flags): the change is
// refused, but the registry may already hold the policy's values. The user's
// own stay in the file and go back into the registry, so turning the policy
// on and off later still ends with them.
TEST_F(AccessibilityFlagsKept, APolicyThatFailsPartWayKeepsThemAndPutsThemBack) {
  struct Case {
    const char* failing;
    std::function<void(UserFlags&)> fail;
    std::function<void(UserFlags&)> mend;
    std::optional<std::string> kept_after;
  };
  const std::vector<Case> cases{
      {"the Toggle Keys registry write",
       [](UserFlags& t) {
         t.registry.fail_key(u"Control Panel\\Accessibility\\ToggleKeys", platform::RegistryStep::set_value, 5);
       },
       {},
       std::nullopt},
      {"the live Sticky Keys flags", [](UserFlags& t) { t.session.fail_set_of_sticky = 5; },
       [](UserFlags& t) { t.session.fail_set_of_sticky.reset(); }, "510"},
  };
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.failing);
    UserFlags t;
    ASSERT_TRUE(t.store.update([](AppConfig& file) {
      file.general.disable_windows_accessibility_shortcuts_enabled = false;
      return ok();
    }).has_value());
    failing.fail(t);
    EXPECT_FALSE(t.page_save(true).has_value()) << "the failing step was not reported";
    EXPECT_FALSE(t.store.load().general.disable_windows_accessibility_shortcuts_enabled);
    EXPECT_EQ(t.sticky(), "510") << "the registry after the refused change";
    // Put back, they are the user's registry's again; a put-back refused as
    // well keeps them in the file for the next start.
    EXPECT_EQ(t.kept_sticky(), failing.kept_after) << "the file after the refused change";
    if (!failing.mend) continue;
    failing.mend(t);
    ASSERT_TRUE(t.page_save(true).has_value());
    EXPECT_EQ(t.sticky(), "506");
    ASSERT_TRUE(t.page_save(false).has_value());
    EXPECT_EQ(t.sticky(), "510") << "the user turned the policy off";
  }
}

// With the policy off, the registry is the user's: their flags go back once,
// when the switch is turned off, and what they set in Windows afterwards
// survives every later start; turned on again, the policy keeps what they
// have then.
TEST_F(AccessibilityFlagsKept, AfterTheSwitchOffTheRegistryIsTheUsers) {
  store_switch(true);
  start();
  ASSERT_EQ(sticky(), "506");
  ASSERT_EQ(kept_sticky(), std::optional<std::string>("510"));

  ASSERT_TRUE(page_save(false).has_value());
  EXPECT_EQ(sticky(), "510") << "the user turned the policy off";
  EXPECT_EQ(kept_sticky(), std::nullopt) << "nothing left to put back";

  user_sets_sticky(u"511");
  start();
  EXPECT_EQ(sticky(), "511") << "the first start after the user's own change";
  start();
  EXPECT_EQ(sticky(), "511") << "the start after it";

  ASSERT_TRUE(page_save(true).has_value());
  EXPECT_EQ(sticky(), "506");
  EXPECT_EQ(kept_sticky(), std::optional<std::string>("511")) << "the flags the user had when the policy came on";
  ASSERT_TRUE(page_save(false).has_value());
  EXPECT_EQ(sticky(), "511");
}

// The switch turned on while the session refuses the live flags: the change
// is refused, and so is putting the user's flags back live. They wait in the
// file; the next start puts them back, and only that start.
TEST_F(AccessibilityFlagsKept, AFailedPutBackIsDoneAtTheNextStartAndOnlyThen) {
  store_switch(false);
  session.fail_set_of_sticky = 5;
  EXPECT_FALSE(page_save(true).has_value()) << "the failing step was not reported";
  ASSERT_FALSE(store.load().general.disable_windows_accessibility_shortcuts_enabled);
  ASSERT_EQ(kept_sticky(), std::optional<std::string>("510"));

  session.fail_set_of_sticky.reset();
  start();
  EXPECT_EQ(sticky(), "510");
  EXPECT_EQ(session.sticky_keys()->flags, 510U) << "the live flags";
  EXPECT_EQ(kept_sticky(), std::nullopt) << "nothing left to put back";
  user_sets_sticky(u"511");
  start();
  EXPECT_EQ(sticky(), "511") << "the start after the user's own change";
}

}  // namespace
}  // namespace velutrin::app
