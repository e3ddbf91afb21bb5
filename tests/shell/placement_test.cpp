/*
 * Covers where windows appear and how they go away: the editor's size and position on a monitor,
 * the styling of small tool windows, and the answer to a close request. compute_editor_placement
 * works out the rectangle from plain numbers, and place_window_on_monitor applies it, through the
 * host for sizes and the native layer for the position. The fakes record calls in order, so tests
 * that compare the host's whole list clear it after creating their window.
 */
#include "shell/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/fake_host/fake_host.h"

namespace velutrin::shell {
namespace {

// The work area and the expected rectangle are in physical pixels, while the two sizes, the
// window's and its minimum, are logical; at 96 DPI the units agree.
struct PlacementCase {
  platform::ScreenRect work_area;
  std::uint32_t dpi;
  EditorPlacement expected;
};

TEST(EditorPlacement, SizesAndCentresOnTheWorkArea) {
  // In the first row the gaps are (1920 - 1120) / 2 = 400 and (1040 - 790) / 2 = 125. At 144 DPI
  // the scale is 1.5, so 1120 by 740 becomes 1680 by 1110 pixels at 440, 144; the gap below is
  // 146, so an exact half of 145 would fail that row. A work area 680 high also lowers the minimum
  // height to 680.
  const PlacementCase table[] = {
      {{0, 0, 1920, 1040}, 96, {{1120, 790}, {1040, 740}, {400, 125, 1520, 915}}},
      {{0, 0, 2560, 1400}, 144, {{1120, 740}, {1040, 740}, {440, 144, 2120, 1254}}},
      {{0, 0, 1280, 680}, 96, {{1040, 680}, {1040, 680}, {120, 0, 1160, 680}}},
      {{1920, 0, 3840, 1040}, 96, {{1120, 790}, {1040, 740}, {2320, 125, 3440, 915}}},
      // A DPI below 96 counts as 96.
      {{0, 0, 1920, 1040}, 72, {{1120, 790}, {1040, 740}, {400, 125, 1520, 915}}},
      // Narrower than the lower limit: exactly the work area.
      {{0, 0, 900, 600}, 96, {{900, 600}, {900, 600}, {0, 0, 900, 600}}},
      // Degenerate work areas stay at one pixel.
      {{0, 0, 0, 0}, 96, {{1, 1}, {1, 1}, {0, 0, 1, 1}}},
      {{10, 10, 11, 11}, 96, {{1, 1}, {1, 1}, {10, 10, 11, 11}}},
  };
  for (const auto& row : table) {
    EXPECT_EQ(compute_editor_placement(row.work_area, row.dpi), row.expected)
        << row.work_area.left << "," << row.work_area.top << ".." << row.work_area.right << ","
        << row.work_area.bottom << " @" << row.dpi;
  }
}

TEST(EditorPlacement, RoundsHalfAwayFromZeroAndSaturates) {
  EXPECT_EQ(round_saturating(2.5), 3);
  EXPECT_EQ(round_saturating(-2.5), -3);
  // 1e12 does not fit in 32 bits, and a plain cast of such a value or of NaN is undefined in C++.
  // Large values stop at the nearest limit and NaN becomes 0.
  EXPECT_EQ(round_saturating(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(round_saturating(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(round_saturating(std::nan("")), 0);
}

TEST(EditorPlacement, PlacingSetsSizePositionAndMinimumInOrder) {
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  ASSERT_TRUE(host.create_window(testing::window_spec("main")));
  host.clear_calls();
  EXPECT_TRUE(place_window_on_monitor(host, native, "main"));
  // The old minimum is cleared before the resize, as it could otherwise hold the window above its
  // new size. The move is not in this list because it goes to the native fake.
  const std::vector<std::string> expected{"native_handle:main", "clear_min_size:main", "set_inner_size:main",
                                          "set_min_size:main"};
  EXPECT_EQ(host.calls(), expected);
  EXPECT_EQ(native.last_position, (platform::ScreenRect{400, 125, 1520, 915}));
  EXPECT_EQ(host.window("main")->min_size, (platform::LogicalSize{1040, 740}));
}

TEST(EditorPlacement, UnmeasurableWindowsAreNotPlaced) {
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  ASSERT_TRUE(host.create_window(testing::window_spec("main")));
  // A handle that is set but empty stands for a window without a native one. The reset below
  // removes it again, so the second half fails on the monitor query instead.
  host.handle = platform::NativeHandle{};
  EXPECT_FALSE(place_window_on_monitor(host, native, "main"));
  host.handle.reset();
  native.monitor_fails = true;
  EXPECT_FALSE(place_window_on_monitor(host, native, "main"));
  EXPECT_FALSE(native.last_position);
}

TEST(ToolWindowStyle, RunsEveryStepInOrderIgnoringFailures) {
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  ASSERT_TRUE(host.create_window(testing::window_spec("capture_indicator")));
  host.clear_calls();
  // Two of the five native steps fail, yet all five must be recorded; an early return on either
  // would shorten the list below.
  native.failing = {"add_extended_style", "extend_frame"};
  apply_tool_window_style(host, native, "capture_indicator");
  const std::vector<std::string> host_calls{"set_shadow:capture_indicator", "set_background:capture_indicator",
                                            "set_webview_background:capture_indicator",
                                            "set_inner_size:capture_indicator", "native_handle:capture_indicator"};
  EXPECT_EQ(host.calls(), host_calls);
  // 134217856 is 0x08000080, so two style bits are added in one call.
  const std::vector<std::string> native_calls{"add_extended_style:134217856", "make_topmost", "extend_frame",
                                              "dwm_attribute:33=1", "dwm_attribute:2=1"};
  EXPECT_EQ(native.calls, native_calls);
  EXPECT_EQ(host.window("capture_indicator")->size, (platform::LogicalSize{56, 56}));
}

TEST(ToolWindowStyle, WithoutANativeHandleStopsAfterTheSize) {
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  ASSERT_TRUE(host.create_window(testing::window_spec("capture_indicator")));
  host.handle = platform::NativeHandle{};
  host.failing = {"set_background"};
  apply_tool_window_style(host, native, "capture_indicator");
  EXPECT_EQ(host.count("set_shadow:capture_indicator"), 1U);
  EXPECT_EQ(host.count("set_webview_background:capture_indicator"), 0U);  // only after the window's own
  // The size is still set although the background failed and there is no handle; only the native
  // steps are left out.
  EXPECT_EQ(host.window("capture_indicator")->size, (platform::LogicalSize{56, 56}));
  EXPECT_TRUE(native.calls.empty());
}

TEST(AppWindowLabels, AreExactlyTheHiddenInsteadOfClosedOnes) {
  for (const std::string_view label : {"main", "editor", "history", "settings", "voice_help", "onboarding",
                                       "voice_prompt", "update_notice", "startup_indicator", "capture_indicator",
                                       "screenshot_editor", "voice_install_notice", "text_correction_help"}) {
    EXPECT_TRUE(is_app_window_label(label)) << label;
  }
  // The match is exact: a capital letter or a trailing space makes a label unknown.
  for (const std::string_view label : {"screenshot_overlay", "launcher_bridge", "Main", "main ", "", "other"}) {
    EXPECT_FALSE(is_app_window_label(label)) << label;
  }
}

TEST(CloseRequests, HideTheProgramsWindowsAndCloseOthers) {
  testing::FakeHost host;
  for (const char* label : {"settings", "launcher_bridge", "screenshot_overlay"}) {
    ASSERT_TRUE(host.create_window(testing::window_spec(label, true)));
  }
  host.set_window_event_handler([&host](const platform::WindowEvent& event) {
    return on_close_requested(host, event.label);
  });
  EXPECT_EQ(host.fire_close_request("settings"), platform::CloseDecision::keep_open);
  EXPECT_FALSE(host.window("settings")->visible);
  EXPECT_EQ(host.fire_close_request("launcher_bridge"), platform::CloseDecision::close);
  // The overlay gets a third outcome: it is neither hidden nor closed, although
  // is_app_window_label does not accept it.
  EXPECT_EQ(host.fire_close_request("screenshot_overlay"), platform::CloseDecision::keep_open);
  EXPECT_TRUE(host.window("screenshot_overlay")->visible);
  EXPECT_EQ(host.count("hide:launcher_bridge"), 0U);
}

}  // namespace
}  // namespace velutrin::shell
