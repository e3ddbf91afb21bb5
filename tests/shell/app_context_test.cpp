/*
 * Pins the values the shell starts with: the window table, the identity and updater settings,
 * version parsing, and the window operations each page may ask for. The first two tests each build
 * the whole context from the embedded pages, so a failed build stops them before a field is read.
 * The grant test does more than read a table: it sends each operation through
 * perform_page_window_op on a fake host, which checks the permission and the outcome together.
 */
#include "shell/app_context.h"

#include <gtest/gtest.h>

#include "platform/page_window_ops.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::shell {
namespace {

// An empty minimum means the window must have no minimum size, not that the check is skipped.
// Values common to the whole table are compared as constants in the loop instead of having a
// column.
struct TableRow {
  std::string_view label;
  std::string_view title;
  platform::LogicalSize size;
  std::optional<platform::LogicalSize> minimum;
  bool resizable, transparent, on_top, skip_taskbar, shadow;
};

TEST(AppContext, HoldsTheSixWindowsOfTheTableInOrder) {
  const auto context = build_app_context(AssetStore(embedded_pages()));
  ASSERT_TRUE(context) << context.error();
  const TableRow table[] = {
      {"main", "Editor", {740, 540}, platform::LogicalSize{420, 500}, true, false, false, false, true},
      {"settings", "Velutrin Settings", {940, 700}, platform::LogicalSize{900, 700}, true, false, false, false, true},
      {"history", "Clipboard History", {1120, 700}, std::nullopt, true, false, true, false, true},
      {"onboarding", "Welcome to Velutrin", {480, 520}, std::nullopt, false, false, false, false, true},
      {"capture_indicator", "Velutrin", {56, 56}, std::nullopt, false, true, true, true, false},
      {"screenshot_editor", "Screenshot", {720, 560}, platform::LogicalSize{480, 400}, true, false, true, false, true},
  };
  // Fatal on a mismatch, because the loop uses one index for both lists. Rows match by position,
  // so a reordered window fails on its label.
  ASSERT_EQ(context->windows.size(), std::size(table));
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const auto& spec = context->windows[i];
    const auto& row = table[i];
    EXPECT_EQ(spec.label, row.label);
    EXPECT_EQ(spec.title, row.title) << row.label;
    EXPECT_EQ(spec.size, row.size) << row.label;
    EXPECT_EQ(spec.min_size, row.minimum) << row.label;
    EXPECT_EQ(spec.resizable, row.resizable) << row.label;
    EXPECT_EQ(spec.transparent, row.transparent) << row.label;
    EXPECT_EQ(spec.always_on_top, row.on_top) << row.label;
    EXPECT_EQ(spec.skip_taskbar, row.skip_taskbar) << row.label;
    EXPECT_EQ(spec.shadow, row.shadow) << row.label;
    // From here on the values hold for all six windows. They share one entry page, so the entry
    // path does not tell them apart.
    EXPECT_EQ(spec.entry, "index.html");
    EXPECT_FALSE(spec.visible);
    EXPECT_FALSE(spec.decorations);
    EXPECT_TRUE(spec.centered);
    EXPECT_TRUE(spec.focused);
    EXPECT_FALSE(spec.max_size);
  }
}

TEST(AppContext, IdentityUpdaterAndIcon) {
  const auto context = build_app_context(AssetStore(embedded_pages()));
  ASSERT_TRUE(context);
  EXPECT_EQ(context->identity.product_name, "Velutrin");
  EXPECT_EQ(context->identity.version, "1.1.7");
  EXPECT_EQ(context->identity.identifier, "com.velutrin");
  // The version is kept as text and as three numbers, and both have to change together.
  EXPECT_EQ(context->package.version, (SemanticVersion{1, 1, 7}));
  EXPECT_EQ(context->package.crate_name, "velutrin");
  EXPECT_EQ(context->dev_server.port, 1420);
  ASSERT_EQ(context->updater.endpoints.size(), 2U);
  // The double-brace placeholders must still be in the address: building the context does not fill
  // them in.
  EXPECT_EQ(context->updater.endpoints[0],
            "https://updates1.velutrin.test/api/updates/index.php?current_version={{current_version}}&target={{target}}"
            "&arch={{arch}}");
  EXPECT_NE(context->updater.endpoints[1].find("https://updates2.velutrin.test/"), std::string::npos);
  EXPECT_EQ(context->updater.windows_install_mode, "passive");
  // 4096 bytes at four bytes per RGBA pixel make 1024 pixels.
  EXPECT_EQ(context->default_icon_rgba.size(), 4096U);
}

TEST(SemanticVersionParsing, AcceptsOnlyThreeNumbers) {
  EXPECT_EQ(parse_semantic_version("1.1.7"), (SemanticVersion{1, 1, 7}));
  // A pre-release or build suffix is accepted and dropped: 2.0.10-beta+3 gives 2, 0 and 10.
  EXPECT_EQ(parse_semantic_version("2.0.10-beta+3"), (SemanticVersion{2, 0, 10}));
  // In turn: nothing, two parts, a letter, a leading zero, an empty part, a sign and a fourth
  // part.
  for (const std::string_view bad : {"", "1.1", "1.1.x", "01.1.7", "1..7", "-1.1.7", "1.1.7.1"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

// Permission belongs to the pair of window and operation: set_focus is refused for settings but
// granted to screenshot_editor.
struct GrantCase {
  std::string_view label;
  std::string_view op;
  bool allowed;
};

TEST(PageGrants, EachWindowGetsOnlyItsFewOperations) {
  testing::FakeHost host;
  const auto grants = page_grants();
  const GrantCase table[] = {
      {"settings", "set_focus", false},
      {"settings", "show", false},
      {"update_notice", "show", false},
      {"main", "save_file", false},
      {"screenshot_editor", "set_focus", true},
      {"screenshot_editor", "save_file", true},
      {"screenshot_overlay", "set_always_on_top", true},
      {"screenshot_overlay", "set_focus", true},
      {"screenshot_overlay", "set_shadow", false},
      {"screenshot_overlay", "set_background_color", false},
      {"screenshot_overlay", "hide", false},
      // Frameless windows move only when the page asks for it; the overlay
      // covers the screen and stays where it is.
      {"settings", "start_dragging", true},
      {"main", "start_dragging", true},
      {"history", "start_dragging", true},
      {"voice_prompt", "start_dragging", true},
      {"screenshot_editor", "start_dragging", true},
      {"screenshot_overlay", "start_dragging", false},
      {"capture_indicator", "start_dragging", false},
      {"screenshot_editor", "update_check", false},
  };
  for (const auto& row : table) {
    // Labels repeat in the table, so the fake host has to accept a label it already holds.
    // Creating the window first means a refusal comes from the grants and not from a missing
    // window.
    ASSERT_TRUE(host.create_window(testing::window_spec(std::string(row.label))));
    const auto answer = platform::perform_page_window_op(host, grants, row.label, row.op,
                                                          platform::page_protocol::Json{{"alwaysOnTop", true}}, {});
    // An allowed row needs the operation itself to succeed too, since an error of another kind
    // would also leave no value.
    EXPECT_EQ(answer.has_value(), row.allowed) << row.label << " " << row.op;
    if (!row.allowed) {
      // The full text is fixed, for example: window.show not allowed on window 'settings'.
      EXPECT_EQ(answer.error(), "window." + std::string(row.op) + " not allowed on window '" + std::string(row.label) + "'");
    }
  }
}

}  // namespace
}  // namespace velutrin::shell
