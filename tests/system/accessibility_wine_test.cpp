// The accessibility policy against the real registry and
// SystemParametersInfoW of the Windows build (run under Wine).
#include <gtest/gtest.h>

#include "common/utf.h"
#include "system/accessibility_policy.h"

namespace velutrin::system {
namespace {

const std::u16string kSticky = u"Control Panel\\Accessibility\\StickyKeys";
const std::u16string kFilter = u"Control Panel\\Accessibility\\Keyboard Response";
const std::u16string kToggle = u"Control Panel\\Accessibility\\ToggleKeys";

std::optional<platform::RegistryValue> read(const platform::Registry& registry, const std::u16string& key) {
  const auto value = registry.query_value(key, u"Flags");
  if (!value) return std::nullopt;
  return *value;
}

TEST(AccessibilityOnWindows, RegistryRoundTripKeepsTheUsersTextAndTimings) {
  const auto registry = platform::make_user_registry();
  const auto session = platform::make_accessibility_parameters();
  ASSERT_TRUE(write_accessibility_flags(*registry, kSticky, u"510"));
  const auto timings_before = session->filter_keys();

  config::AccessibilityShortcutsBackup backup;
  const auto applied = apply_accessibility_shortcut_policy(true, backup, *registry, *session);
  ASSERT_TRUE(applied.has_value()) << applied.error();
  EXPECT_EQ(backup.sticky_keys_flags, "510");
  EXPECT_EQ(read(*registry, kFilter), platform::registry_text_value(u"122"));
  EXPECT_EQ(read(*registry, kToggle), platform::registry_text_value(u"58"));
  const auto sticky = read(*registry, kSticky);
  ASSERT_TRUE(sticky.has_value());
  EXPECT_EQ(sticky->type, platform::kRegSz);
  if (timings_before) {
    const auto timings_after = session->filter_keys();
    ASSERT_TRUE(timings_after.has_value());
    EXPECT_EQ(timings_after->wait_ms, timings_before->wait_ms);
    EXPECT_EQ(timings_after->delay_ms, timings_before->delay_ms);
    EXPECT_EQ(timings_after->repeat_ms, timings_before->repeat_ms);
    EXPECT_EQ(timings_after->bounce_ms, timings_before->bounce_ms);
  }

  const auto restored = apply_accessibility_shortcut_policy(false, backup, *registry, *session);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(read(*registry, kSticky), platform::registry_text_value(u"510"));
}

}  // namespace
}  // namespace velutrin::system
