// The hook monitor with the real hook threads on the simulated session: a
// hook the system took away for a slow call, a hook another program starves,
// and the record of the slow call.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/log.h"
#include "hook_threads_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

using std::chrono::milliseconds;

// Drives the hook monitor through lost, stuck and silent hooks and reads the outcome from log
// lines, page events, tracked events and the status. The HookWatchdog tests run the watchdog on
// simulated time, which desktop.advance moves forward between keys or pointer moves.
// SlowRecordTable leaves the watchdog off and calls the monitor directly to check how one slow
// call is recorded. Lines are counted by the text they contain, not by exact match, so a short
// text can count the lines of both hooks.
std::size_t count_lines(const std::vector<std::string>& lines, std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

class HookWatchdog : public HookThreadsTest {
 protected:
  void SetUp() override {
    HookThreadsTest::SetUp();
    // Started last, once both hooks are installed; HookThreadsTest::TearDown stops it before the
    // threads end.
    ASSERT_TRUE(monitor.start_watchdog(time));
  }
  // The user presses a key every second.
  void keep_typing(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      desktop.tap('Q');
      desktop.advance(milliseconds(1000));
    }
  }
  [[nodiscard]] std::size_t reinstalls_tracked() {
    const auto names = tracked();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), "hook_reinstall"));
  }
};

TEST_F(HookWatchdog, AHookTheSystemRemovedForASlowCallIsInstalledAgain) {
  desktop.open_window();
  ScopedLogCapture capture;
  desktop.set_hook_timeout(milliseconds(1000));
  // The callback for S takes 1500 ms against a limit of 1000 ms. After the first advance of 1000
  // ms the system has dropped the hook while the call still runs; the later 600 ms bring the total
  // to 1600 ms, past its end, so its duration can be recorded.
  voice.stall_on('S', milliseconds(1500));
  desktop.press('S');
  desktop.advance(milliseconds(1000));
  desktop.release('S');
  EXPECT_EQ(desktop.keyboard_hook_count(), 0U) << "the system took the slow hook away";
  EXPECT_TRUE(hook.installed()) << "and the hook thread was not told";

  desktop.advance(milliseconds(600));
  ASSERT_EQ(count_lines(page_event_names(), "hook-slow-callback"), 1U);
  const hook_monitor::HookStatus before = monitor.status();
  ASSERT_TRUE(before.last_slow_callback.has_value());
  EXPECT_EQ(before.last_slow_callback->hook, "keyboard");
  EXPECT_EQ(before.last_slow_callback->duration_ms, 1500U);
  EXPECT_EQ(before.last_slow_callback->foreground_title, "Untitled - Editor");
  EXPECT_EQ(before.last_slow_callback->foreground_process, "notepad.exe");

  keep_typing(8);
  const auto lines = capture.lines();
  EXPECT_EQ(count_lines(lines, "watchdog: keyboard hook looks dead, reinstalling"), 1U);
  // The mouse hook was not removed, but it saw nothing while the user was typing, so it counts as
  // lost too. Both reinstalls together make one tracked event, hence 1 below and not 2.
  EXPECT_EQ(count_lines(lines, "watchdog: mouse hook looks dead, reinstalling"), 1U);
  EXPECT_EQ(reinstalls_tracked(), 1U);
  EXPECT_EQ(desktop.keyboard_hook_count(), 1U);

  const std::uint64_t seen = hook.event_count();
  desktop.tap('Q');
  // A tap is two events, a key-down and a key-up.
  EXPECT_EQ(hook.event_count(), seen + 2) << "the new hook sees the keys again";
  EXPECT_TRUE(monitor.status().keyboard_healthy);
}

// A callback that never returns holds its thread: the reinstall request
// waits in its queue, and the watchdog asks again only after 15 s.
TEST_F(HookWatchdog, AStuckCallbackCountsAsALostHookAndRequestsAreSpacedFifteenSecondsApart) {
  desktop.open_window();
  desktop.set_hook_timeout(milliseconds(1000));
  voice.stall_on('S', milliseconds(40000));
  ScopedLogCapture capture;
  desktop.press('S');
  desktop.release('S');
  keep_typing(20);
  EXPECT_EQ(count_lines(capture.lines(), "keyboard hook looks dead"), 1U);
  EXPECT_EQ(count_lines(capture.lines(), "mouse hook looks dead"), 1U);
  // The looks-dead line is written when the watchdog asks; this one appears only when the hook's
  // own thread takes up the request. The mouse thread is free and has done so.
  EXPECT_EQ(count_lines(capture.lines(), "keyboard hook reinstall requested"), 0U) << "its thread is still stuck";
  EXPECT_EQ(count_lines(capture.lines(), "mouse hook reinstall requested"), 1U);
  EXPECT_EQ(reinstalls_tracked(), 1U);
  EXPECT_GE(count_lines(page_event_names(), "hook-status"), 9U);
  EXPECT_FALSE(monitor.status().keyboard_healthy);

  // This makes 25 s of typing, enough for a second round: with 15 s between requests, the first
  // must have come within the first 10 s.
  keep_typing(5);
  EXPECT_EQ(count_lines(capture.lines(), "keyboard hook looks dead"), 2U);
  EXPECT_EQ(count_lines(capture.lines(), "mouse hook looks dead"), 2U);
  EXPECT_EQ(reinstalls_tracked(), 2U);

  // Once the call returns, the queued request puts the hook back.
  desktop.advance(milliseconds(16000));
  // 20 s, 5 s and 16 s add up to 41 s, past the 40 s stall. More than one request may be waiting
  // by then, so the count is a lower bound.
  EXPECT_GE(count_lines(capture.lines(), "keyboard hook reinstall requested"), 1U);
  EXPECT_EQ(desktop.keyboard_hook_count(), 1U);
}

TEST_F(HookWatchdog, AnIdleUserOrAMovingMouseKeepsASilentKeyboardHookHealthy) {
  desktop.open_window();
  ScopedLogCapture capture;
  desktop.advance(milliseconds(20000));
  // The 20 s above had no input at all. Now there is input, but the mouse hook sees it, so it is
  // no sign that the silent keyboard hook is lost.
  for (int i = 0; i < 8; ++i) {
    desktop.move_pointer(i, i);
    desktop.advance(milliseconds(1000));
  }
  const hook_monitor::HookStatus status = monitor.status();
  EXPECT_TRUE(status.keyboard_healthy);
  EXPECT_TRUE(status.mouse_healthy);
  EXPECT_EQ(count_lines(capture.lines(), "looks dead"), 0U);
}

TEST_F(HookWatchdog, ReinstallCommandReachesTheRunningThreadsOnly) {
  ScopedLogCapture capture;
  EXPECT_TRUE(monitor.reinstall_hooks());
  desktop.settle();
  // The text fits the keyboard line and the mouse line alike, so 2 means one from each thread.
  EXPECT_EQ(count_lines(capture.lines(), "hook reinstall requested"), 2U);

  mouse.request_end();
  desktop.settle();
  mouse_thread.join();
  EXPECT_TRUE(monitor.reinstall_hooks()) << "one thread still takes it";

  hook.request_end();
  desktop.settle();
  hook_thread.join();
  const Status neither = monitor.reinstall_hooks();
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error(), "Hook threads are not running");

  // Restart both so that TearDown finds threads to end.
  auto keyboard_again = hook.start(time);
  auto mouse_again = mouse.start(time);
  ASSERT_TRUE(keyboard_again && mouse_again);
  hook_thread = std::move(*keyboard_again);
  mouse_thread = std::move(*mouse_again);
  desktop.settle();
}

struct SlowRecordRow {
  std::string name;
  sim::SimWindowOptions window;
  bool no_foreground;
  bool hung;
  std::string title;
  std::string process;
};

class SlowRecordTable : public HookThreadsTest, public ::testing::WithParamInterface<SlowRecordRow> {};

TEST_P(SlowRecordTable, NamesTheWindowInFront) {
  const SlowRecordRow& row = GetParam();
  sim::SimWindow& window = desktop.open_window(row.window);
  window.set_hung(row.hung);
  if (row.no_foreground) desktop.clear_foreground();
  monitor.report_slow_callback("mouse", 250);
  // The window and process are filled in by this step; it is called by hand because no watchdog
  // runs in this fixture.
  monitor.resolve_pending_slow_calls();
  const auto slow = monitor.status().last_slow_callback;
  ASSERT_TRUE(slow.has_value());
  std::string process = row.process;
  // The process id is known only once the window is open, so the row holds a placeholder: an id of
  // 42 makes the expected name "pid:42".
  if (process == "pid") process = "pid:" + std::to_string(window.process());
  // The time is copied from the result, so the comparison covers the other fields and the time is
  // checked on its own below. A hung window counts only while it is in front.
  EXPECT_EQ(*slow, (hook_monitor::SlowHookCallback{"mouse", 250, row.title, process, row.hung && !row.no_foreground,
                                                   slow->at_unix_ms}));
  EXPECT_GT(slow->at_unix_ms, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SlowRecordTable,
    ::testing::Values(
        SlowRecordRow{"Editor", {.title = "Report.txt - Editor"}, false, false, "Report.txt - Editor", "notepad.exe"},
        SlowRecordRow{"HungWindow", {.title = "Busy"}, false, true, "Busy", "notepad.exe"},
        SlowRecordRow{"AccessDenied", {.title = "Admin", .image_access_denied = true}, false, false, "Admin", "pid"},
        SlowRecordRow{"NoForegroundWindow", {}, true, false, "(no foreground window)", "unknown"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
