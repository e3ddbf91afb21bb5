// A region capture on a fake desktop: the frozen desktop and the overlay,
// the second trigger, every failure ending, the ids the page commands carry,
// the overlay background, and the program's own windows around a capture.
#include "screenshot/region_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "screenshot_fixture.h"
#include "statistics/event_names.h"

namespace velutrin::screenshot {
namespace {

using testing::CaptureFixture;
using testing::FakeOwnWindows;

constexpr std::string_view overlay = "screenshot_overlay";
const std::string cancelled = "[velutrin] screenshot region capture cancelled";

class RegionCaptureTest : public CaptureFixture {
 protected:
  std::size_t count_of(std::string_view call) { return host.count(call); }
  std::vector<std::string> recorded_opened() {
    const std::lock_guard lock(events_mutex);
    return opened_after_capture;
  }
  bool lock_is_free() {
    auto lock = capture().wait_for_operation();
    return lock.owns_lock();
  }
};

TEST_F(RegionCaptureTest, FreezesTheDesktopHidesOwnWindowsAndShowsTheOverlay) {
  own.windows[5] = {};                      // a visible window of the program
  own.windows[6] = {true, false, false};    // another program's
  const auto id = open();
  ASSERT_EQ(id, 1U);

  EXPECT_EQ(own.calls.front(), "hide:5");
  EXPECT_FALSE(own.windows[5].visible);
  EXPECT_TRUE(own.windows[6].visible);
  EXPECT_EQ(screen.flushes(), 1);
  ASSERT_FALSE(sleeper.waits.empty());
  EXPECT_EQ(sleeper.waits.front(), Millis{250}) << "the screen redraws before it is read";

  const auto window = host.window(overlay);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->spec.title, "Screenshot region");
  EXPECT_TRUE(window->spec.transparent);
  EXPECT_TRUE(window->spec.always_on_top);
  EXPECT_FALSE(window->spec.decorations);
  EXPECT_FALSE(window->spec.resizable);
  EXPECT_EQ(window->spec.size, (platform::LogicalSize{1, 1}));
  EXPECT_EQ(window->spec.background, (platform::Rgba{0, 0, 0, 0}));
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(count_of("eval:screenshot_overlay"), 1U);
  EXPECT_NE(std::find(native.calls.begin(), native.calls.end(), "move_resize"), native.calls.end())
      << ::testing::PrintToString(native.calls);

  const auto emitted = host.emitted();
  ASSERT_FALSE(emitted.empty());
  EXPECT_EQ(emitted.back().event, "screenshot-overlay-opened");
  EXPECT_EQ(emitted.back().payload,
            R"({"bounds":{"x":-100,"y":0,"width":300,"height":100},"capture_id":1,"image_width":300,)"
            R"("image_height":100,"window_scale_factor":1.0})");

  const auto state = capture().state();
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->bounds, (CaptureRect{-100, 0, 300, 100}));
  EXPECT_EQ(state->image_width, 300U);
  EXPECT_TRUE(lock_is_free());
  EXPECT_TRUE(recorded_events().empty());
}

TEST_F(RegionCaptureTest, ASecondTriggerClosesTheOverlayOnlyAfterSevenHundredMilliseconds) {
  struct Case {
    Millis later;
    bool closes;
  };
  for (const auto& c : {Case{Millis{0}, false}, Case{Millis{700}, false}, Case{Millis{701}, true}}) {
    SCOPED_TRACE(c.later.count());
    const auto first = open();
    ASSERT_NE(first, 0U);
    clock.now += c.later;
    {
      const ScopedLogCapture lines;
      capture().open_overlay();
      EXPECT_EQ(lines.contains(cancelled), c.closes);
    }
    EXPECT_EQ(capture().active_capture_id(), c.closes ? 0U : first);
    if (!c.closes) {
      ASSERT_TRUE(capture().cancel(first));
    }
    // The ids of ended captures are never used again.
    EXPECT_EQ(open(), first + 1);
    ASSERT_TRUE(capture().cancel(first + 1));
    clock.now += Millis{10'000};
  }
}

// Each capture has an overlay of its own: the one of the capture before is
// destroyed when that capture ends, never hidden and shown again, so no
// frame of the earlier desktop can show when the next one opens.
TEST_F(RegionCaptureTest, EachCaptureGetsANewOverlayAndTheEndedOnesIsGone) {
  const auto first = open();
  ASSERT_NE(first, 0U);
  ASSERT_TRUE(host.set_title(overlay, "the first capture's overlay"));
  ASSERT_TRUE(capture().cancel(first));
  EXPECT_FALSE(host.has_window(overlay));
  clock.now += Millis{10'000};
  const auto second = open();
  ASSERT_NE(second, 0U);
  const auto window = host.window(overlay);
  ASSERT_TRUE(window);
  EXPECT_NE(window->title, "the first capture's overlay");
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(destroyed(), std::vector<std::string>{std::string(overlay)});
  ASSERT_TRUE(capture().cancel(second));
  EXPECT_FALSE(host.has_window(overlay));
}

TEST_F(RegionCaptureTest, AClockSetBackDoesNotKeepTheTriggerFromClosing) {
  const auto id = open();
  ASSERT_NE(id, 0U);
  clock.wall_now -= std::chrono::hours{2};  // only calendar time jumps
  clock.now += Millis{800};
  capture().open_overlay();
  EXPECT_EQ(capture().active_capture_id(), 0U);
}

TEST_F(RegionCaptureTest, AnOverlayLeftVisibleWithoutAStartIsClosedByTheTrigger) {
  ASSERT_TRUE(host.create_window(velutrin::testing::window_spec(std::string(overlay), true)));
  capture().open_overlay();
  EXPECT_EQ(capture().active_capture_id(), 0U);
  EXPECT_TRUE(log.contains(cancelled));
  EXPECT_EQ(destroyed(), std::vector<std::string>{std::string(overlay)});
}

TEST_F(RegionCaptureTest, SwitchedOffOrBusyTheTriggerDoesNothing) {
  settings.record.general.screenshots_enabled = false;
  capture().open_overlay();
  EXPECT_EQ(capture().active_capture_id(), 0U);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(host.emitted().empty());

  settings.record.general.screenshots_enabled = true;
  {
    auto action = capture().wait_for_operation();  // an action is running
    capture().open_overlay();
  }
  EXPECT_EQ(capture().active_capture_id(), 0U);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ(open(), 1U) << "the dropped trigger took no id";
}

TEST_F(RegionCaptureTest, EachFailureEndsTheCaptureWithItsLinesAndEvent) {
  struct Case {
    const char* name;
    std::function<void()> inject;
    std::string line;
    bool failed_event;
  };
  const std::vector<Case> cases{
      {"the UI thread is gone", [this] { host.failing.insert("run_on_ui"); },
       "[velutrin] screenshot window preparation failed: event loop has ended", true},
      {"the UI thread does not answer",
       [this] {
         host.run_posted_inline = false;
         capture_.reset();
         CaptureWindowPorts quick{host, own, *spawner, [](std::string_view) {}, Millis{20}};
         RegionCapturePorts ports{host, screen, native, own, settings, clock, sleeper, *spawner,
                                  [this](std::string_view e) { events.emplace_back(e); }, nullptr};
         capture_ = std::make_unique<RegionCapture>(std::move(ports), std::move(quick));
       },
       "[velutrin] screenshot window preparation failed: Window preparation timed out", true},
      {"the UI thread's loop ends with the marker queued", [this] { host.drop_posted = true; },
       "[velutrin] screenshot window preparation failed: the event loop ended before the UI thread answered", true},
      {"no displays", [this] { screen.set_screens({}); },
       "[velutrin] frozen desktop capture failed: No displays found", true},
      {"the grab fails", [this] { screen.fail_grabs("BitBlt failed"); },
       "[velutrin] frozen desktop capture failed: BitBlt failed", true},
      {"a desktop too large to hold",
       [this] { screen.set_screens({platform::sim::SimScreenSource::Screen{{0, 0, 1e6, 1e6, 1.0}, {}}}); },
       "[velutrin] frozen desktop capture failed: Screenshot is too large: 1000000 x 1000000", true},
      {"the overlay cannot be created", [this] { host.failing.insert("create:screenshot_overlay"); },
       "[velutrin] failed to open screenshot overlay: cannot create window", false},
      {"the overlay cannot be shown", [this] { host.failing.insert("show:screenshot_overlay"); },
       "[velutrin] failed to open screenshot overlay: show failed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.reset();
    host.failing.clear();
    host.run_posted_inline = true;
    host.drop_posted = false;
    screen.fail_grabs(std::nullopt);
    screen.set_screens({platform::sim::SimScreenSource::filled({0, 0, 40, 30, 1.0}, 1, 2, 3)});
    events.clear();
    own.windows = {{9, {}}};
    own.calls.clear();
    const ScopedLogCapture lines;
    c.inject();
    capture().open_overlay();
    host.run_posted_inline = true;
    host.drop_posted = false;
    host.run_ui_tasks();

    EXPECT_EQ(capture().active_capture_id(), 0U);
    const auto logged = lines.lines();
    ASSERT_GE(logged.size(), 2U) << ::testing::PrintToString(logged);
    EXPECT_EQ(logged.front(), c.line);
    EXPECT_EQ(logged.back(), cancelled);
    EXPECT_EQ(recorded_events(),
              c.failed_event ? std::vector<std::string>{"screenshot_failed"} : std::vector<std::string>{});
    EXPECT_TRUE(own.windows[9].visible) << "the hidden windows came back";
    EXPECT_TRUE(lock_is_free());
    EXPECT_EQ(capture().state().error(), "Region capture was not prepared");
  }
}

TEST_F(RegionCaptureTest, PageCommandsAnswerOnlyForTheRunningCapture) {
  encode_background = [](const platform::RgbaImage&) -> Result<std::string> { return std::string("jpeg"); };
  // Nothing prepared yet.
  EXPECT_EQ(capture().state().error(), "Region capture was not prepared");
  EXPECT_FALSE(capture().overlay_background(1));
  EXPECT_EQ(capture().cancel(0).error(), "Screenshot session expired");

  const auto id = open();
  struct Case {
    std::uint64_t id;
    bool matches;
  };
  for (const auto& c : {Case{0, false}, Case{id + 7, false}, Case{id, true}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(capture().overlay_background(c.id).has_value(), c.matches);
    if (!c.matches) {
      EXPECT_EQ(capture().cancel(c.id).error(), "Screenshot session expired");
    }
  }
  EXPECT_EQ(capture().active_capture_id(), id) << "a refused cancel changes nothing";

  // An older capture's late cancel leaves the newer one running.
  ASSERT_TRUE(capture().cancel(id));
  const auto newer = open();
  EXPECT_EQ(capture().cancel(id).error(), "Screenshot session expired");
  EXPECT_EQ(capture().active_capture_id(), newer);
  EXPECT_TRUE(capture().state());
  ASSERT_TRUE(capture().cancel(newer));
  EXPECT_EQ(capture().state().error(), "Region capture was not prepared");
}

TEST_F(RegionCaptureTest, TheBackgroundGoesToThePageOnlyUpToEightMillionBytes) {
  std::size_t size = 0;
  encode_background = [&size](const platform::RgbaImage&) -> Result<std::string> { return std::string(size, 'j'); };
  const auto id = open();
  size = max_overlay_background_bytes;
  EXPECT_EQ(capture().overlay_background(id)->size(), 8'000'000U);
  size = max_overlay_background_bytes + 1;
  EXPECT_FALSE(capture().overlay_background(id));
  EXPECT_TRUE(log.contains("[velutrin] overlay background too large for IPC (8000001 bytes), selection works "
                           "without frozen preview"));
}

TEST_F(RegionCaptureTest, TheBackgroundIsABaselineJpegOfTheDesktop) {
  const auto id = open();
  const auto jpeg = capture().overlay_background(id);
  ASSERT_TRUE(jpeg);
  ASSERT_GT(jpeg->size(), 4U);
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8);
  // Find the frame header: baseline (SOF0), 8 bits, height, width, 3 components.
  const auto at = jpeg->find("\xFF\xC0");
  ASSERT_NE(at, std::string::npos);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>((*jpeg)[at + i])); };
  EXPECT_EQ(byte(4), 8U);
  EXPECT_EQ(byte(5) << 8U | byte(6), 100U);
  EXPECT_EQ(byte(7) << 8U | byte(8), 300U);
  EXPECT_EQ(byte(9), 3U);
}

TEST_F(RegionCaptureTest, AnExceptionInsideTheCaptureStillEndsIt) {
  encode_background = nullptr;
  own.windows[3] = {};
  host.failing.insert("emit");  // the event is best effort: the capture stays
  const auto id = open();
  EXPECT_EQ(capture().active_capture_id(), id);
  ASSERT_TRUE(capture().cancel(id));

  // A grabber that throws (a failed allocation, a broken driver).
  class ThrowingScreen final : public platform::ScreenSource {
   public:
    Result<std::vector<platform::ScreenDisplay>> displays() override {
      return std::vector<platform::ScreenDisplay>{{0, 0, 10, 10, 1.0}};
    }
    Result<platform::RgbaImage> grab(const platform::ScreenDisplay&) override { throw std::bad_alloc(); }
    void flush() override {}
  } throwing;
  capture_.reset();
  RegionCapturePorts ports{host, throwing, native, own, settings, clock, sleeper, *spawner,
                           [this](std::string_view e) { events.emplace_back(e); }, nullptr};
  capture_ = std::make_unique<RegionCapture>(std::move(ports),
                                             CaptureWindowPorts{host, own, *spawner, [](std::string_view) {}});
  capture().open_overlay();
  EXPECT_EQ(capture().active_capture_id(), 0U);
  EXPECT_TRUE(own.windows[3].visible);
  EXPECT_TRUE(log.contains("[velutrin] frozen desktop capture failed: std::bad_alloc"));
  EXPECT_TRUE(lock_is_free());
  capture_.reset();
}

TEST_F(RegionCaptureTest, TheTriggerAndTheCancelRunOnThreadsOfTheirOwn) {
  capture().start();
  for (int i = 0; i < 2000 && capture().active_capture_id() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(capture().active_capture_id(), 1U);
  capture().spawn_cancel();
  for (int i = 0; i < 2000 && capture().active_capture_id() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(capture().active_capture_id(), 0U);
}

// --- the program's own windows around a capture ---

TEST_F(RegionCaptureTest, OwnWindowsComeBackAsTheyWereWithoutTakingTheFocus) {
  own.windows[5] = {true, false, true};   // shown
  own.windows[6] = {true, true, true};    // minimised
  own.windows[7] = {false, false, true};  // hidden already: stays hidden
  const auto id = open();
  ASSERT_TRUE(capture().cancel(id));
  std::vector<std::string> restores;
  for (const auto& call : own.calls) {
    if (call.starts_with("show")) restores.push_back(call);
  }
  EXPECT_EQ(restores, (std::vector<std::string>{"show_no_activate:1", "show_no_activate:5", "show_minimised:6"}))
      << "the overlay is shown without activation when it opens; then the windows come back";
  EXPECT_FALSE(own.windows[7].visible);
}

TEST_F(RegionCaptureTest, AWindowDestroyedDuringTheCaptureIsSkipped) {
  own.windows[5] = {};
  const auto id = open();
  own.windows.erase(5);
  own.calls.clear();
  ASSERT_TRUE(capture().cancel(id));
  EXPECT_TRUE(own.calls.empty()) << ::testing::PrintToString(own.calls);
}

TEST_F(RegionCaptureTest, HistoryAndAuxiliaryWindowsAreHiddenForGood) {
  for (const auto* label : {"history", "capture_indicator", "startup_indicator", "launcher_bridge", "settings"}) {
    ASSERT_TRUE(host.create_window(velutrin::testing::window_spec(label, true)));
  }
  const auto id = open();
  for (const auto* label : {"history", "capture_indicator", "startup_indicator", "launcher_bridge"}) {
    EXPECT_FALSE(host.window(label)->visible) << label;
  }
  EXPECT_TRUE(host.window("settings")->visible) << "hidden by the native walk, not by label";
  ASSERT_TRUE(capture().cancel(id));
  for (const auto* label : {"history", "capture_indicator", "startup_indicator", "launcher_bridge"}) {
    EXPECT_FALSE(host.window(label)->visible) << label;
  }
}

TEST_F(RegionCaptureTest, WindowsAskedForDuringTheCaptureOpenAfterItOnce) {
  ASSERT_TRUE(host.create_window(velutrin::testing::window_spec("settings", false)));
  auto& windows = capture().windows();
  EXPECT_FALSE(windows.note_window_opened_during_capture("settings")) << "no capture: open as usual";
  const auto id = open();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(windows.note_window_opened_during_capture("settings"));
  EXPECT_TRUE(windows.note_window_opened_during_capture("main"));  // does not exist yet
  EXPECT_TRUE(windows.note_window_opened_during_capture("capture_indicator"));
  EXPECT_TRUE(windows.note_window_opened_during_capture("startup_indicator"));
  own.calls.clear();
  ASSERT_TRUE(capture().cancel(id));
  for (int i = 0; i < 2000 && recorded_opened().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  EXPECT_EQ(own.calls, std::vector<std::string>{"show_no_activate:1"}) << "settings, once, without activation";
  EXPECT_EQ(recorded_opened(), std::vector<std::string>{"main"}) << "the indicators' requests are dropped";
  // The late window's first show is without activation too.
  EXPECT_TRUE(capture().windows().reshow_deferred("main"));
  EXPECT_FALSE(capture().windows().reshow_deferred("main")) << "only its first show";
  EXPECT_FALSE(capture().windows().note_window_opened_during_capture("settings"));
}

TEST(CaptureLabels, OnlyTheHistoryAndAuxiliaryWindowsAreNotRestorable) {
  for (const auto* label : {"history", "core_bridge", "launcher_bridge", "capture_indicator", "startup_indicator",
                            "screenshot_overlay"}) {
    EXPECT_FALSE(is_capture_restorable_label(label)) << label;
  }
  for (const auto* label : {"main", "settings", "screenshot_editor", "voice_prompt", "History", ""}) {
    EXPECT_TRUE(is_capture_restorable_label(label)) << label;
  }
}

}  // namespace
}  // namespace velutrin::screenshot
