/*
 * Drives the opener of the clipboard history window against a fake window that writes down the
 * actions asked of it, and checks their order and virtual time. A test sets the fake's state,
 * show() runs the opener on a simulated worker, and the recorded string is compared with the
 * expected sequence. The fixture and the opener work on the same fake object, so a test starts
 * afresh by assigning a new value to it. The last test takes the open worker alone and counts how
 * often its callback runs.
 */
#include "clipboard_manager/history_window_opener.h"

#include <gtest/gtest.h>

#include <atomic>

#include "clipboard_manager/history_open_worker.h"
#include "common/log.h"
#include "sim_clipboard_fixture.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::clipboard_manager {
namespace {

// The state queries leave no trace in `calls`, so a test can compare the whole string and see
// actions only.
class FakeHistoryWindow final : public HistoryWindowControls {
 public:
  bool exists() override { return present; }
  Result<bool> visible() override { return answer(shown); }
  Result<bool> focused() override { return answer(has_focus); }
  Result<bool> minimised() override { return answer(is_minimised); }
  Status hide() override {
    calls += "hide;";
    return ok();
  }
  Status bring_to_front() override {
    calls += "front@" + std::to_string(clock->monotonic().count()) + ";";
    if (++fronts >= focus_at_attempt) has_focus = true;
    // The count is at least 1 here, so the default of 0 never starts a capture.
    if (fronts == capture_after_attempt) capture_running = true;
    if (after_front) after_front(fronts);
    return ok();
  }
  Status open() override {
    calls += "open;";
    return open_fails ? fail("no web view") : ok();
  }
  bool deferred_by_capture() override {
    // Noted only when the answer is yes; otherwise the question would show up in the exact strings
    // of the ordinary runs.
    if (capture_running) calls += "noted history;";
    return capture_running;
  }
  void refresh() override { calls += "refresh;"; }

  Result<bool> answer(bool value) const { return queries_fail ? Result<bool>(fail("gone")) : value; }

  const Clock* clock{nullptr};
  bool present{true}, shown{false}, has_focus{false}, is_minimised{false}, queries_fail{false}, open_fails{false};
  bool capture_running{false};
  int focus_at_attempt{1};
  int capture_after_attempt{0};
  int fronts{0};
  std::string calls;
  std::function<void(int front)> after_front;
};

class HistoryWindow : public SimClipboardFixture {
 protected:
  void SetUp() override { window.clock = &time; }
  std::string show() {
    // The opener waits between its attempts in virtual time, so it runs on a worker while this
    // thread moves the clock on.
    run_on_worker([&] { opener.show(); }, Millis(1000));
    return window.calls;
  }

  test_support::TempFolder folder;
  ClipboardHistoryStore store{{folder.path(), time, {}, {}}};
  HistoryPasteBack paste_back{gate, desktop, store, desktop, injector, time, time, {}};
  FakeHistoryWindow window;
  HistoryWindowOpener opener{window, desktop, paste_back, time};
};

TEST_F(HistoryWindow, ASecondPressHidesOnlyAWindowThatIsInFront) {
  struct Case {
    bool visible, focused, minimised, queries_fail;
    bool hides;
  };
  // Only the first row hides: shown, focused and not minimised. The last row has the same state,
  // but its queries fail, and an unknown state must not hide the window.
  const Case cases[] = {
      {true, true, false, false, true},  {true, false, false, false, false}, {false, true, false, false, false},
      {true, true, true, false, false},  {true, true, false, true, false},
  };
  for (const Case& item : cases) {
    window = FakeHistoryWindow{};
    // The assignment above also cleared the clock, which bring_to_front() dereferences.
    window.clock = &time;
    window.shown = item.visible;
    window.has_focus = item.focused;
    window.is_minimised = item.minimised;
    window.queries_fail = item.queries_fail;
    EXPECT_EQ(show().starts_with("hide;"), item.hides) << window.calls;
  }
}

TEST_F(HistoryWindow, RemembersTheWindowInFrontAndRetriesTheFocus) {
  sim::SimWindow& editor = desktop.open_window();
  window.focus_at_attempt = 3;
  const long start = static_cast<long>(time.monotonic().count());
  // Focus comes with the third attempt: the waits are 25 ms and then 60 ms, which gives start,
  // start + 25 and start + 85.
  EXPECT_EQ(show(), "front@" + std::to_string(start) + ";front@" + std::to_string(start + 25) + ";front@" +
                        std::to_string(start + 85) + ";refresh;");
  EXPECT_EQ(paste_back.paste_target(), editor.hwnd());

  desktop.clear_foreground();
  window = FakeHistoryWindow{};
  window.clock = &time;
  show();
  EXPECT_EQ(paste_back.paste_target(), editor.hwnd()) << "no window in front: the last target stays";
}

// The system keeps refusing the focus, and the user picks an entry with the
// mouse meanwhile: the paste hid the window, and no later attempt shows it
// again over the pasted text.
TEST_F(HistoryWindow, AnEntryChosenWhileTheFocusIsAskedForEndsTheAttempts) {
  ASSERT_TRUE(store.prepare_folders());
  store.load();
  store.add_text("chosen text");
  const std::string id = store.entries().at(0).id;
  window.focus_at_attempt = 10;
  // Runs inside the first bring_to_front() call, so the choice is made while the opener is still
  // trying.
  window.after_front = [&](int front) {
    if (front == 1) {
      EXPECT_TRUE(paste_back.select_entry(id).has_value());
    }
  };
  std::string calls = show();
  paste_back.join_paste();
  EXPECT_EQ(window.fronts, 1) << calls;
  EXPECT_TRUE(calls.ends_with("refresh;")) << calls;

  // Without a choice the attempts run their course.
  window = FakeHistoryWindow{};
  window.clock = &time;
  window.focus_at_attempt = 10;
  calls = show();
  // Four attempts are the limit, so the focus set for the tenth never comes.
  EXPECT_EQ(window.fronts, 4) << calls;
}

TEST_F(HistoryWindow, ACaptureStopsTheAttemptsAndAFailedOpenSendsNoRefresh) {
  window.focus_at_attempt = 10;
  // The capture begins during the second attempt; the opener then notes the history for later and
  // ends without a refresh.
  window.capture_after_attempt = 2;
  const std::string calls = show();
  EXPECT_EQ(window.fronts, 2);
  EXPECT_TRUE(calls.ends_with("noted history;")) << calls;

  window = FakeHistoryWindow{};
  window.clock = &time;
  window.present = false;
  window.open_fails = true;
  const ScopedLogCapture log;
  EXPECT_EQ(show(), "open;");
  EXPECT_TRUE(log.contains("[velutrin] failed to create clipboard history window: no web view"));

  window = FakeHistoryWindow{};
  opener.set_history_enabled(false);
  EXPECT_EQ(show(), "");
}

TEST(HistoryOpenWorker, PressesWhileBusyFoldIntoOne) {
  sim::VirtualTime time;
  std::atomic<int> opened{0};
  HistoryOpenWorker worker(time, time, [&] {
    ++opened;
    time.sleep_for(Millis(100));
  });
  ASSERT_TRUE(worker.start());
  worker.request();
  time.advance(Millis(10));
  // The first run lasts from 0 to 100 ms, so these 20 requests at 10 ms all fall into it and cause
  // one further run, two in total.
  for (int i = 0; i < 20; ++i) worker.request();
  time.advance(Millis(500));
  worker.stop();
  EXPECT_EQ(opened.load(), 2);
}

}  // namespace
}  // namespace velutrin::clipboard_manager
