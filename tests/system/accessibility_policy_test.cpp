// The accessibility-shortcut policy over the simulated registry and session
// settings: what is saved, written and applied live, and each failure text.
#include <gtest/gtest.h>

#include "common/utf.h"
#include "platform/sim/sim_accessibility_parameters.h"
#include "platform/sim/sim_registry.h"
#include "system/accessibility_policy.h"

namespace velutrin::system {
namespace {

using platform::registry_text_value;
using sim::SimAccessibilityParameters;
using Which = SimAccessibilityParameters::Which;

const std::u16string kSticky = u"Control Panel\\Accessibility\\StickyKeys";
const std::u16string kFilter = u"Control Panel\\Accessibility\\Keyboard Response";
const std::u16string kToggle = u"Control Panel\\Accessibility\\ToggleKeys";

class AccessibilityPolicy : public ::testing::Test {
 protected:
  std::optional<platform::RegistryValue> flags(const std::u16string& key) const { return registry.get(key, u"Flags"); }

  sim::SimRegistry registry;
  SimAccessibilityParameters session;
  config::AccessibilityShortcutsBackup backup;
};

TEST_F(AccessibilityPolicy, SwitchingOnSavesTheUsersTextOnceWritesThePolicyAndChangesOnlyTheLiveFlags) {
  registry.put(kSticky, u"Flags", registry_text_value(u"510"));
  registry.put(kToggle, u"Flags", platform::RegistryValue{platform::kRegDword, {0x3E, 0, 0, 0}});
  ASSERT_TRUE(apply_accessibility_shortcut_policy(true, backup, registry, session));

  EXPECT_EQ(backup.sticky_keys_flags, "510");
  EXPECT_EQ(backup.keyboard_response_flags, std::nullopt);  // the key did not exist
  EXPECT_EQ(backup.toggle_keys_flags, std::nullopt);        // not a text value
  EXPECT_EQ(flags(kSticky), registry_text_value(u"506"));
  EXPECT_EQ(flags(kFilter), registry_text_value(u"122"));
  EXPECT_EQ(flags(kToggle), registry_text_value(u"58"));
  // The user's Filter Keys timings survive; only the flags change.
  EXPECT_EQ(session.calls(), (std::vector<SimAccessibilityParameters::SetCall>{
                                 {Which::sticky, {0x102, 0, 0, 0, 0}, 3},
                                 {Which::filter, {0x2, 1000, 500, 300, 0}, 3},
                                 {Which::toggle, {0x2, 0, 0, 0, 0}, 3},
                             }));

  // A second run reads nothing again: the first saved value stays.
  ASSERT_TRUE(apply_accessibility_shortcut_policy(true, backup, registry, session));
  EXPECT_EQ(backup.sticky_keys_flags, "510");
  EXPECT_EQ(backup.keyboard_response_flags, std::nullopt);
}

// The user's flags are handed on to be kept while the registry still holds
// them; when they cannot be kept, nothing is written and nothing applied.
TEST_F(AccessibilityPolicy, TheUsersFlagsAreKeptBeforeAnythingIsWritten) {
  registry.put(kSticky, u"Flags", registry_text_value(u"510"));
  for (const bool keeping_fails : {true, false}) {
    SCOPED_TRACE(keeping_fails ? "cannot keep" : "kept");
    config::AccessibilityShortcutsBackup fresh;
    std::optional<std::optional<platform::RegistryValue>> registry_while_kept;
    const auto keep = [&](const config::AccessibilityShortcutsBackup& read) -> Status {
      registry_while_kept = flags(kSticky);
      EXPECT_EQ(read.sticky_keys_flags, "510");
      if (keeping_fails) return fail("No space left on device");
      return ok();
    };
    const Status applied = apply_accessibility_shortcut_policy(true, fresh, registry, session, keep);
    ASSERT_TRUE(registry_while_kept.has_value());
    EXPECT_EQ(*registry_while_kept, registry_text_value(u"510"));
    if (keeping_fails) {
      ASSERT_FALSE(applied.has_value());
      EXPECT_NE(applied.error().find("No space left on device"), std::string::npos) << applied.error();
      EXPECT_EQ(flags(kSticky), registry_text_value(u"510"));
      EXPECT_EQ(flags(kFilter), std::nullopt);
      EXPECT_TRUE(session.calls().empty());
    } else {
      ASSERT_TRUE(applied.has_value()) << applied.error();
      EXPECT_EQ(flags(kSticky), registry_text_value(u"506"));
    }
  }
  // Nothing new read, nothing to keep.
  config::AccessibilityShortcutsBackup saved;
  saved.sticky_keys_flags = "510";
  bool asked = false;
  ASSERT_TRUE(apply_accessibility_shortcut_policy(true, saved, registry, session, [&](const auto&) {
    asked = true;
    return ok();
  }));
  EXPECT_FALSE(asked);
}

TEST_F(AccessibilityPolicy, SavedTextsAreReadUpToTheFirstNulWithBadUnitsReplaced) {
  registry.put(kSticky, u"Flags", platform::RegistryValue{platform::kRegSz, {'5', 0, '1', 0, 0, 0, '9', 0}});
  registry.put(kFilter, u"Flags", platform::RegistryValue{platform::kRegSz, {0, 0}});
  registry.put(kToggle, u"Flags", platform::RegistryValue{platform::kRegSz, {0x00, 0xD8, '1', 0}});
  ASSERT_TRUE(apply_accessibility_shortcut_policy(true, backup, registry, session));
  EXPECT_EQ(backup.sticky_keys_flags, "51");
  EXPECT_EQ(backup.keyboard_response_flags, "");
  EXPECT_EQ(backup.toggle_keys_flags, "\xEF\xBF\xBD" "1");
}

// What the policy itself leaves in the user's profile is never kept as the
// user's: the texts it writes, and the live flags it sets, which Windows
// writes into the profile in their place (SPIF_UPDATEINIFILE). The backup
// may have been lost with an unreadable settings file; keeping these would
// leave the shortcuts off for good once the switch is turned off.
TEST_F(AccessibilityPolicy, TheFlagsThePolicyLeavesAreNeverKeptAsTheUsers) {
  struct Case {
    const char16_t* sticky;
    const char16_t* filter;
    const char16_t* toggle;
  };
  for (const Case& c : {Case{u"506", u"122", u"58"}, Case{u"258", u"2", u"2"}}) {
    SCOPED_TRACE(utf16_to_utf8(c.sticky));
    registry.put(kSticky, u"Flags", registry_text_value(c.sticky));
    registry.put(kFilter, u"Flags", registry_text_value(c.filter));
    registry.put(kToggle, u"Flags", registry_text_value(c.toggle));
    config::AccessibilityShortcutsBackup kept;
    ASSERT_TRUE(apply_accessibility_shortcut_policy(true, kept, registry, session));
    EXPECT_EQ(kept, config::AccessibilityShortcutsBackup{});
  }
}

TEST_F(AccessibilityPolicy, SwitchingOffWritesBackOnlyWhatWasSavedAndAppliesItLive) {
  backup.toggle_keys_flags = "62";
  registry.put(kSticky, u"Flags", registry_text_value(u"506"));
  ASSERT_TRUE(apply_accessibility_shortcut_policy(false, backup, registry, session));
  EXPECT_EQ(flags(kToggle), registry_text_value(u"62"));
  EXPECT_EQ(flags(kSticky), registry_text_value(u"506"));
  EXPECT_FALSE(registry.has_key(kFilter));
  EXPECT_EQ(session.calls(),
            (std::vector<SimAccessibilityParameters::SetCall>{{Which::toggle, {62, 0, 0, 0, 0}, 3}}));
  // Put back once: the registry is the user's again, and a second run with
  // the switch off leaves what they set in Windows since.
  EXPECT_EQ(backup, config::AccessibilityShortcutsBackup{});
  registry.put(kToggle, u"Flags", registry_text_value(u"63"));
  ASSERT_TRUE(apply_accessibility_shortcut_policy(false, backup, registry, session));
  EXPECT_EQ(flags(kToggle), registry_text_value(u"63"));
  EXPECT_EQ(session.calls().size(), 1U);
}

// An entry that could not be put back stays saved, to be tried again; the
// ones before it went back and are the user's.
TEST_F(AccessibilityPolicy, AnEntryThatCouldNotBePutBackStaysSaved) {
  backup.sticky_keys_flags = "510";
  backup.toggle_keys_flags = "62";
  registry.fail_key(kToggle, platform::RegistryStep::set_value, 5);
  EXPECT_FALSE(apply_accessibility_shortcut_policy(false, backup, registry, session).has_value());
  EXPECT_EQ(flags(kSticky), registry_text_value(u"510"));
  EXPECT_EQ(backup.sticky_keys_flags, std::nullopt);
  EXPECT_EQ(backup.toggle_keys_flags, "62");
}

TEST_F(AccessibilityPolicy, RegistryFailuresNameTheKeyAndTheCode) {
  struct Case {
    std::u16string key;
    platform::RegistryStep step;
    std::string error;
  };
  const std::vector<Case> cases{
      {kSticky, platform::RegistryStep::open_key, "failed to open HKCU\\Control Panel\\Accessibility\\StickyKeys: 5"},
      {kFilter, platform::RegistryStep::set_value,
       "failed to write HKCU\\Control Panel\\Accessibility\\Keyboard Response\\Flags: 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    sim::SimRegistry denied;
    SimAccessibilityParameters live;
    config::AccessibilityShortcutsBackup saved;
    denied.fail_key(c.key, c.step, platform::kErrorAccessDenied);
    const auto applied = apply_accessibility_shortcut_policy(true, saved, denied, live);
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(), c.error);
    EXPECT_TRUE(live.calls().empty());  // nothing live after a failed write
  }
}

TEST_F(AccessibilityPolicy, ALiveFailureWithACodeStopsAndOneWithoutIsPassedOver) {
  session.fail_set_of_sticky = 0;
  session.fail_set_of_filter = 5;
  const auto applied = apply_accessibility_shortcut_policy(true, backup, registry, session);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error(), "failed to apply FilterKeys policy: error 5");
  ASSERT_EQ(session.calls().size(), 2U);  // Toggle Keys is not reached
  EXPECT_EQ(flags(kToggle), registry_text_value(u"58"));
}

}  // namespace
}  // namespace velutrin::system
