// The capture and start-up orbs and the bridge window over the fake host:
// what is created, the event the pages get, and that an orb is shown
// through show-without-activation, never taking the focus.
#include "shell/indicator_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/fake_host/fake_host.h"

namespace velutrin::shell {
namespace {

// The exact text the native fake records. The number at the end is the Windows show command, so a
// show that activates the window would not match and the count would stay at 0.
const std::string shown_without_activation = "show_window:1:" + std::to_string(platform::sw_shownoactivate);
const std::string hidden_natively = "show_window:1:" + std::to_string(platform::sw_hide);

// Results show up in three places: native.calls for styling, showing and hiding, host for the
// windows that exist and the events sent to pages, and noted for labels reported during a capture.
class IndicatorWindowsTest : public ::testing::Test {
 protected:
  IndicatorPorts ports() {
    IndicatorPorts p;
    // The return value tells the indicators whether a region capture is running; on true the show
    // goes no further. The flag is read at call time, so a test may flip it after construction.
    p.note_window_opened_during_capture = [this](std::string_view label) {
      if (capture_running) noted.emplace_back(label);
      return capture_running;
    };
    return p;
  }
  std::vector<std::string> indicator_events() {
    std::vector<std::string> payloads;
    for (const auto& sent : host.emitted()) {
      // Payloads are JSON text, so the expected states carry their own quotes.
      if (sent.event == "voice-capture-indicator-state") payloads.push_back(sent.payload);
    }
    return payloads;
  }
  std::ptrdiff_t native_calls(const std::string& call) { return std::ranges::count(native.calls, call); }

  bool capture_running{false};
  std::vector<std::string> noted;
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  // Declared last because members are built in order: it is given host and native, which must
  // exist by then, and it is destroyed before them.
  IndicatorWindows indicators{host, native, ports()};
};

TEST_F(IndicatorWindowsTest, ShowingTheCaptureOrbCreatesItUnfocusedStylesItAndShowsItWithoutActivation) {
  indicators.show_capture_indicator();
  const auto window = host.window("capture_indicator");
  ASSERT_TRUE(window);
  const auto& spec = window->spec;
  EXPECT_EQ(spec.title, "Velutrin");
  EXPECT_EQ(spec.size.width, 56);
  EXPECT_EQ(spec.size.height, 56);
  EXPECT_FALSE(spec.visible);
  EXPECT_FALSE(spec.focused);
  EXPECT_FALSE(spec.decorations);
  EXPECT_FALSE(spec.resizable);
  EXPECT_TRUE(spec.transparent);
  EXPECT_TRUE(spec.always_on_top);
  EXPECT_TRUE(spec.skip_taskbar);
  EXPECT_FALSE(spec.shadow);
  EXPECT_TRUE(spec.centered);
  EXPECT_EQ(spec.background, (platform::Rgba{0, 0, 0, 0}));
  EXPECT_FALSE(window->focused);
  EXPECT_EQ(native_calls(shown_without_activation), 1);
  EXPECT_EQ(indicator_events(), std::vector<std::string>{"\"recording\""});
  // The tool-window style came before the show.
  const auto styled = std::ranges::find_if(native.calls, [](const std::string& c) {
    return c.starts_with("add_extended_style");
  });
  const auto shown = std::ranges::find(native.calls, shown_without_activation);
  // If the style call were missing, styled would be the end iterator and this would fail. The
  // count above already proves that the show is there.
  EXPECT_LT(styled, shown);
}

TEST_F(IndicatorWindowsTest, DuringARegionCaptureShowDoesNothingWhileSetStateStillHides) {
  indicators.precreate_capture_indicator();
  // Drops the calls made by precreation, so that the counts below cover the capture alone.
  native.calls.clear();
  capture_running = true;
  indicators.show_capture_indicator();
  EXPECT_TRUE(indicator_events().empty());
  EXPECT_EQ(native_calls(shown_without_activation), 0);
  EXPECT_EQ(noted, std::vector<std::string>{"capture_indicator"});

  // Takes no state and reports hidden. Unlike a show, it is not held back by a running capture,
  // otherwise an orb already up would stay on screen.
  indicators.set_capture_indicator_state();
  EXPECT_EQ(indicator_events(), std::vector<std::string>{"\"hidden\""});
  EXPECT_EQ(native_calls(hidden_natively), 1);
}

TEST_F(IndicatorWindowsTest, SetStateWithoutTheWindowTellsThePagesAndCreatesNothing) {
  // The event goes out even with no window to hide, so the pages still learn the state.
  indicators.set_capture_indicator_state();
  EXPECT_EQ(indicator_events(), std::vector<std::string>{"\"hidden\""});
  EXPECT_FALSE(host.has_window("capture_indicator"));
  EXPECT_TRUE(native.calls.empty());
}

TEST_F(IndicatorWindowsTest, TheStartupOrbShowsWithoutAnEventAndEveryReadyHidesItAgain) {
  indicators.hide_startup_indicator();  // nothing there yet: nothing happens
  EXPECT_TRUE(native.calls.empty());

  indicators.show_startup_indicator();
  ASSERT_TRUE(host.has_window("startup_indicator"));
  EXPECT_EQ(native_calls(shown_without_activation), 1);
  EXPECT_TRUE(indicator_events().empty());

  indicators.hide_startup_indicator();
  indicators.hide_startup_indicator();
  // Both calls reach the native hide: the second is not skipped because the orb is already hidden.
  EXPECT_EQ(native_calls(hidden_natively), 2);
}

TEST_F(IndicatorWindowsTest, WhenTheNativeHideFailsTheHostHidesTheOrb) {
  indicators.show_startup_indicator();
  // Sets the host's own visible flag, so the last check passes only if the hide fell back to the
  // host.
  ASSERT_TRUE(host.show("startup_indicator"));
  native.failing.insert("show_window");
  indicators.hide_startup_indicator();
  EXPECT_FALSE(host.window("startup_indicator")->visible);
}

TEST_F(IndicatorWindowsTest, PrecreationMakesHiddenStyledOrbsAndAHiddenBridgeOnce) {
  indicators.precreate_capture_indicator();
  indicators.precreate_startup_indicator();
  indicators.create_launcher_bridge_window();
  indicators.create_launcher_bridge_window();
  for (const auto* label : {"capture_indicator", "startup_indicator", "launcher_bridge"}) {
    ASSERT_TRUE(host.window(label)) << label;
    EXPECT_FALSE(host.window(label)->visible) << label;
  }
  const auto bridge = host.window("launcher_bridge")->spec;
  EXPECT_EQ(bridge.size.width, 1);
  EXPECT_EQ(bridge.size.height, 1);
  EXPECT_FALSE(bridge.focused);
  EXPECT_FALSE(bridge.centered);
  EXPECT_EQ(native_calls(shown_without_activation), 0);
  // Counts creations and not windows, since a second create under the same label would not show in
  // a lookup.
  const auto created = std::ranges::count_if(host.calls(), [](const std::string& c) {
    return c == "create:launcher_bridge";
  });
  EXPECT_EQ(created, 1);
}

}  // namespace
}  // namespace velutrin::shell
