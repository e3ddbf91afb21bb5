// The accessibility policy against the real registry of the Windows build
// (run under Wine), and the live settings calls as far as Wine has them.
#include <gtest/gtest.h>

#include "common/utf.h"
#include "system/accessibility_policy.h"

namespace velutrin::system {
namespace {

// These paths start below the root of the user's hive. The Filter Keys settings sit under Keyboard
// Response, not under a key named after the feature.
const std::u16string kSticky = u"Control Panel\\Accessibility\\StickyKeys";
const std::u16string kFilter = u"Control Panel\\Accessibility\\Keyboard Response";
const std::u16string kToggle = u"Control Panel\\Accessibility\\ToggleKeys";

// Folds every query failure into an empty optional, so a missing value shows up as a plain
// mismatch in EXPECT_EQ. A test that needs the failure code has to call query_value itself.
std::optional<platform::RegistryValue> read(const platform::Registry& registry, const std::u16string& key) {
  const auto value = registry.query_value(key, u"Flags");
  if (!value) return std::nullopt;
  return *value;
}

// Wine answers SPI_SETSTICKYKEYS and its kin with "Invalid SPI parameter", so
// the registry round trip runs with live settings that accept every call.
class AcceptingSession final : public platform::AccessibilityParameters {
 public:
  std::expected<platform::FlagsOnlyParameters, platform::ParameterFailure> sticky_keys() const override { return sticky; }
  std::expected<platform::FilterKeysParameters, platform::ParameterFailure> filter_keys() const override { return filter; }
  std::expected<platform::FlagsOnlyParameters, platform::ParameterFailure> toggle_keys() const override { return toggle; }
  // Each setter stores what it is given and its getter hands it back, so a second policy run
  // starts from what the first one left.
  std::expected<void, platform::ParameterFailure> set_sticky_keys(const platform::FlagsOnlyParameters& v, std::uint32_t) override {
    sticky = v;
    return {};
  }
  std::expected<void, platform::ParameterFailure> set_filter_keys(const platform::FilterKeysParameters& v, std::uint32_t) override {
    filter = v;
    return {};
  }
  std::expected<void, platform::ParameterFailure> set_toggle_keys(const platform::FlagsOnlyParameters& v, std::uint32_t) override {
    toggle = v;
    return {};
  }
  std::string error_text(std::uint32_t code) const override { return std::to_string(code); }

  // In decimal the starting flags are 510, 126 and 62. The timings are nonzero so that losing them
  // would show.
  platform::FlagsOnlyParameters sticky{0x1FE};
  platform::FilterKeysParameters filter{0x7E, 1000, 500, 300, 0};
  platform::FlagsOnlyParameters toggle{0x3E};
};

TEST(AccessibilityOnWindows, RegistryRoundTripKeepsTheUsersText) {
  const auto registry = platform::make_user_registry();
  AcceptingSession session;
  // The text is planted first because an earlier run may have left another value here. Only this
  // entry of the backup is checked by its text, since the other two keys are not prepared.
  ASSERT_TRUE(write_accessibility_flags(*registry, kSticky, u"510"));

  config::AccessibilityShortcutsBackup backup;
  const auto applied = apply_accessibility_shortcut_policy(true, backup, *registry, session);
  ASSERT_TRUE(applied.has_value()) << applied.error();
  EXPECT_EQ(backup.sticky_keys_flags, "510");
  EXPECT_EQ(read(*registry, kSticky), platform::registry_text_value(u"506"));
  EXPECT_EQ(read(*registry, kFilter), platform::registry_text_value(u"122"));
  EXPECT_EQ(read(*registry, kToggle), platform::registry_text_value(u"58"));
  EXPECT_EQ(session.filter, (platform::FilterKeysParameters{0x2, 1000, 500, 300, 0}));

  // Needs the backup filled by the first call: the saved text 510 is written back and also becomes
  // the number set live.
  const auto restored = apply_accessibility_shortcut_policy(false, backup, *registry, session);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(read(*registry, kSticky), platform::registry_text_value(u"510"));
  EXPECT_EQ(session.sticky.flags, 510U);

  // Put back once: what the user sets in Windows afterwards stays theirs.
  EXPECT_EQ(backup, config::AccessibilityShortcutsBackup{});
  ASSERT_TRUE(write_accessibility_flags(*registry, kSticky, u"511"));
  // With the backup empty nothing is written or applied, so the registry keeps 511 while the live
  // flags stay at 510.
  ASSERT_TRUE(apply_accessibility_shortcut_policy(false, backup, *registry, session).has_value());
  EXPECT_EQ(read(*registry, kSticky), platform::registry_text_value(u"511"));
  EXPECT_EQ(session.sticky.flags, 510U);
}

TEST(AccessibilityOnWindows, AMissingValueIsReportedAsNotFound) {
  const auto registry = platform::make_user_registry();
  // The whole key is absent here, not just the value, and the caller still gets the not-found
  // code.
  const auto missing = registry->query_value(u"Software\\Velutrin-test-missing-key", u"Flags");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), platform::kErrorFileNotFound);
}

TEST(AccessibilityOnWindows, TheSessionSettingsReadBackWhereTheSystemHasThem) {
  const auto session = platform::make_accessibility_parameters();
  const auto sticky = session->sticky_keys();
  const auto filter = session->filter_keys();
  if (!sticky || !filter) GTEST_SKIP() << "this system has no SPI_GETSTICKYKEYS / SPI_GETFILTERKEYS";
  // Sets the very flags just read, so the session ends as it began. A refusal skips the test, but
  // only after checking that the error text carries the code.
  const auto set = session->set_sticky_keys(*sticky, 0);
  if (!set) {
    EXPECT_EQ(session->error_text(set.error().last_error).find(std::to_string(set.error().last_error)) != std::string::npos,
              true);
    GTEST_SKIP() << "this system refuses SPI_SETSTICKYKEYS: " << session->error_text(set.error().last_error);
  }
  EXPECT_EQ(session->sticky_keys(), sticky);
}

}  // namespace
}  // namespace velutrin::system
