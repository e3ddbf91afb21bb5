/*
 * Runs a WindowShell against a fake host and fake native windows, and reads the outcome from the
 * host's call log, window states and emitted events. The shell reaches the language, the capture
 * state and the cancel actions through callbacks bound to the fixture's own members, so a test
 * sets those members to arrange a case and reads them to see what the shell did. Waits are
 * recorded instead of slept, and worker bodies run inline, which makes retry sequences exact. The
 * final test leaves this fixture and uses real threads held at a gate, to check that destroying
 * the shell ends a pending retry.
 */
#include "shell/window_shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/log.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::shell {
namespace {

// Returns from a wait at once and keeps its length, so a test can compare a whole retry sequence,
// such as 30, 120, 240, without spending that time.
class RecordingSleeper final : public Sleeper {
 public:
  void sleep_for(Millis duration) override { waits.push_back(duration.count()); }
  // With no signal to wait on, a wait can show up only as a sleep_for call; that is how the
  // placement retry's 80, 250 and 700 end up in waits.
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
  std::vector<long long> waits;
};

// Runs each "thread" at once on the caller, so tests stay deterministic.
class InlineSpawner final : public Spawner {
 public:
  Result<Thread> spawn(const ThreadOptions&, std::function<void()> body) override {
    ++spawned;
    // The body runs to its end before spawn returns, so a body that waited for a later step of the
    // test would hang it.
    body();
    return Thread();
  }
  int spawned{0};
};

// Tests set running themselves. The shell's callbacks fill the rest: noted takes the labels
// reported while running is set, and starts counts the captures asked for.
struct Capture {
  bool running{false};
  std::vector<std::string> noted;
  int starts{0};
};

// The shell is declared last because its initializer uses the members above it. It is also
// destroyed first, while the host, the sleeper and the spawner still exist.
class WindowShellTest : public ::testing::Test {
 protected:
  ShellPorts ports() {
    ShellPorts p;
    // The callbacks capture this and read the members when called, so a change to language or
    // capture.running takes effect on a shell that is already built.
    p.ui_language = [this] { return language; };
    p.note_window_opened_during_capture = [this](std::string_view label) {
      // False lets the window open as usual. True tells the shell that a capture has taken note of
      // the label, and the window then stays closed.
      if (!capture.running) return false;
      capture.noted.emplace_back(label);
      return true;
    };
    p.start_region_capture = [this] { ++capture.starts; };
    // The four cancel callbacks append to one list, so a single comparison checks which of them
    // ran, how often and in what order.
    p.cancel_voice_recording = [this] { cancelled.emplace_back("voice"); };
    p.cancel_hotkey_capture = [this] { cancelled.emplace_back("hotkey"); };
    p.reset_screenshot_editor_session = [this] { cancelled.emplace_back("screenshot"); };
    p.spawn_cancel_region_capture = [this] { cancelled.emplace_back("capture"); };
    return p;
  }

  std::string language{"en"};
  Capture capture;
  std::vector<std::string> cancelled;
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  RecordingSleeper sleeper;
  InlineSpawner spawner;
  WindowShell shell{host, native, sleeper, spawner, ports()};
};

// Labels match exactly: "Main" and "main " are refused, while "editor" is a second name for the
// main window. Windows with their own way of opening, such as onboarding, are refused with the
// same error as a label that means nothing.
TEST_F(WindowShellTest, OpenerTurnsEachLabelIntoItsWindowOrAnError) {
  struct Row {
    std::string_view label;
    std::string_view shown;  // window expected visible afterwards, or empty
    bool ok;
  };
  const Row table[] = {
      {"main", "main", true},          {"editor", "main", true},
      {"settings", "settings", true},  {"history", "history", true},
      {"Main", "", false},             {"main ", "", false},
      {"onboarding", "", false},       {"capture_indicator", "", false},
      {"launcher_bridge", "", false},  {"startup_indicator", "", false},
      {"screenshot_overlay", "", false}, {"", "", false},
  };
  for (const auto& row : table) {
    const auto opened = shell.open_window_by_label(row.label);
    EXPECT_EQ(opened.has_value(), row.ok) << row.label;
    if (!row.ok) {
      EXPECT_EQ(opened.error(), "Unknown window label: " + std::string(row.label));
    }
    if (!row.shown.empty()) {
      // This has to be an ASSERT, since the next two lines dereference the window.
      ASSERT_TRUE(host.window(row.shown)) << row.label;
      EXPECT_TRUE(host.window(row.shown)->visible) << row.label;
      EXPECT_TRUE(host.window(row.shown)->focused) << row.label;
    }
  }
  // The alias must lead to "main" without making a window of its own name, and a refused label
  // must not leave a window behind.
  EXPECT_FALSE(host.has_window("editor"));
  EXPECT_FALSE(host.has_window("onboarding"));
}

// The flag is pending on a fresh shell. The call's error is dropped because the point is that the
// flag goes even when the label leads nowhere.
TEST_F(WindowShellTest, EveryOpenClearsTheStartHiddenFlagEvenForUnknownLabels) {
  ASSERT_TRUE(shell.start_hidden().pending());
  (void)shell.open_window_by_label("nothing");
  EXPECT_FALSE(shell.start_hidden().pending());
}

TEST_F(WindowShellTest, ScreenshotEditorLabelStartsARegionCaptureInstead) {
  // The call counts as a success although no window appears, because the request was turned into a
  // capture.
  EXPECT_TRUE(shell.open_window_by_label("screenshot_editor"));
  EXPECT_EQ(capture.starts, 1);
  EXPECT_FALSE(host.has_window("screenshot_editor"));
}

// Deferred means the caller still gets success: the label is noted with the capture, no window is
// created and no refresh event goes out.
TEST_F(WindowShellTest, HistoryDuringACaptureIsDeferredSilently) {
  capture.running = true;
  EXPECT_TRUE(shell.open_window_by_label("history"));
  EXPECT_FALSE(host.has_window("history"));
  EXPECT_TRUE(host.emitted().empty());
  EXPECT_EQ(capture.noted, std::vector<std::string>{"history"});
}

TEST_F(WindowShellTest, HistoryRefreshIsSentOnlyAfterTheShowWasHandedOver) {
  EXPECT_TRUE(shell.open_window_by_label("history"));
  ASSERT_EQ(host.emitted().size(), 1U);
  EXPECT_EQ(host.emitted()[0].event, "clipboard-history-refresh");
  // The payload is compared as JSON text, so this is the word null and not an empty payload.
  EXPECT_EQ(host.emitted()[0].payload, "null");
  // The emitted list has to be empty again from here, or the last check would still see the first
  // refresh.
  host.clear_calls();
  // With run_on_ui failing, the show cannot be handed to the UI thread. The error goes back to the
  // caller, and the refresh that would have followed is not sent.
  host.failing = {"run_on_ui"};
  const auto opened = shell.open_window_by_label("history");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "event loop has ended");
  EXPECT_TRUE(host.emitted().empty());
}

// The cancelling does not depend on finding the window: both recordings end although the hide
// itself then reports an error.
TEST_F(WindowShellTest, HidingSettingsCancelsRecordingsEvenWithoutAWindow) {
  const auto hidden = shell.hide_app_window("settings");
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), "Window not found: settings");
  EXPECT_EQ(cancelled, (std::vector<std::string>{"voice", "hotkey"}));
  // Emptied so that the second half sees just what hiding the screenshot editor adds.
  cancelled.clear();
  ASSERT_TRUE(host.create_window(testing::window_spec("screenshot_editor", true)));
  EXPECT_TRUE(shell.hide_app_window("screenshot_editor"));
  EXPECT_EQ(cancelled, std::vector<std::string>{"screenshot"});
  EXPECT_FALSE(host.window("screenshot_editor")->visible);
}

TEST_F(WindowShellTest, MinimizeOnlyMinimizes) {
  EXPECT_EQ(shell.minimize_app_window("history").error(), "Window not found: history");
  ASSERT_TRUE(host.create_window(testing::window_spec("history")));
  host.clear_calls();
  EXPECT_TRUE(shell.minimize_app_window("history"));
  // Comparing the whole log, not one count, also proves that no hide or focus call went along with
  // the minimize.
  EXPECT_EQ(host.calls(), std::vector<std::string>{"minimize:history"});
  EXPECT_TRUE(cancelled.empty());
}

TEST_F(WindowShellTest, MainWindowVisibleAtOnceGetsOneShowRequest) {
  ASSERT_TRUE(host.create_window(testing::window_spec("main")));
  EXPECT_TRUE(shell.show_main_window());
  EXPECT_EQ(host.count("show:main"), 1U);
  // The window is visible after the first request, so the retries stop before their first wait.
  EXPECT_TRUE(sleeper.waits.empty());
  EXPECT_EQ(host.window("main")->title, "Editor");
  EXPECT_EQ(native.last_position, (platform::ScreenRect{400, 125, 1520, 915}));
}

TEST_F(WindowShellTest, MainWindowThatNeverShowsGetsFourShowRequests) {
  // Show requests succeed but the window stays invisible, which drives the shell through its full
  // retry sequence.
  host.show_makes_visible = false;
  EXPECT_TRUE(shell.show_main_window());  // created from the builder's parameters
  EXPECT_EQ(host.count("show:main"), 4U);
  // Three waits separate the four requests. When they are used up the shell gives up quietly, and
  // the call above still returned success.
  EXPECT_EQ(sleeper.waits, (std::vector<long long>{30, 120, 240}));
  EXPECT_EQ(host.window("main")->spec.size, (platform::LogicalSize{820, 770}));
  EXPECT_FALSE(host.window("main")->spec.resizable);
}

TEST_F(WindowShellTest, MainWindowShowsEvenWhenItCannotBePlaced) {
  native.monitor_fails = true;
  EXPECT_TRUE(shell.show_main_window());
  // These waits belong to the failed placement. The show's own sequence would begin with 30, and
  // it does not appear because the first show request works.
  EXPECT_EQ(sleeper.waits, (std::vector<long long>{20, 60}));
  EXPECT_EQ(host.count("show:main"), 1U);
  EXPECT_TRUE(host.window("main")->visible);
}

// The show fails inside the task handed to the UI thread. By design the caller learns only that
// the hand-over worked, and the reason goes to the log.
TEST_F(WindowShellTest, ShowTaskFailureIsLoggedNotReturned) {
  ASSERT_TRUE(host.create_window(testing::window_spec("settings")));
  host.failing = {"show"};
  // Must exist before the call, since the task runs inline and logs during it.
  const ScopedLogCapture log;
  EXPECT_TRUE(shell.show_and_focus_window("settings"));
  EXPECT_TRUE(log.contains("[velutrin] failed to show settings: show failed"));
  // A window that could not be shown must not be given the focus.
  EXPECT_EQ(host.count("set_focus:settings"), 0U);
}

// The capture starts after the task was posted and before it runs, so a check made only at posting
// time would miss it. The task has to ask again when it runs.
TEST_F(WindowShellTest, ShowTaskDuringACaptureLeavesTheWindowAlone) {
  ASSERT_TRUE(host.create_window(testing::window_spec("settings")));
  // Keeps the posted task in the host's queue until run_ui_tasks, which opens the gap the capture
  // needs.
  host.run_posted_inline = false;
  EXPECT_TRUE(shell.show_and_focus_window("settings"));
  capture.running = true;
  host.clear_calls();
  // One task did run, so the empty call log below comes from its decision and not from a task that
  // was lost.
  EXPECT_EQ(host.run_ui_tasks(), 1U);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_FALSE(host.window("settings")->visible);
}

// Three hand-offs go through one store. Without an editor window the text is only stored; during a
// capture it is also sent, but the window stays hidden; otherwise it is sent and shown. A newer
// text replaces the older one, so taking from the store at the end gives the third.
TEST_F(WindowShellTest, EditorHandOffStoresSendsAndShowsAsTheCaseAllows) {
  shell.open_text_in_editor("first");
  EXPECT_TRUE(host.emitted().empty());  // no editor yet: only stored
  ASSERT_TRUE(host.create_window(testing::window_spec("main")));
  capture.running = true;
  shell.open_text_in_editor("second");
  EXPECT_FALSE(host.window("main")->visible);
  ASSERT_EQ(host.emitted().size(), 1U);
  EXPECT_EQ(host.emitted()[0].event, "editor-open-text");
  // The text travels as a JSON string, so the quotes around it are part of the payload. Quotes
  // inside the text are escaped, as the third hand-off shows.
  EXPECT_EQ(host.emitted()[0].payload, "\"second\"");
  capture.running = false;
  shell.open_text_in_editor("third \"quoted\"");
  EXPECT_TRUE(host.window("main")->visible);
  EXPECT_EQ(host.emitted().back().payload, R"("third \"quoted\"")");
  EXPECT_EQ(shell.editor_hand_off().text.take(), "third \"quoted\"");
  // Taking empties the store, so a page that asks twice does not get the same text again.
  EXPECT_EQ(shell.editor_hand_off().text.take(), std::nullopt);
  // A hand-off shows the window without going through open_window_by_label, and it leaves the flag
  // as it was.
  EXPECT_TRUE(shell.start_hidden().pending());
}

// A failed Alt+Y brings the hidden editor up as a captured text does, and
// leaves the reason for a page that was not listening; the event itself is
// the shortcut's. A later text makes the older failure stale.
TEST_F(WindowShellTest, AFailedHandOffBringsTheEditorUpWithItsReason) {
  ASSERT_TRUE(host.create_window(testing::window_spec("main")));
  ASSERT_FALSE(host.window("main")->visible);
  shell.open_failure_in_editor("Failed to capture selected text");
  EXPECT_TRUE(host.window("main")->visible) << "the editor stayed hidden";
  EXPECT_TRUE(host.emitted().empty());
  EXPECT_EQ(shell.editor_hand_off().failure.take(), "Failed to capture selected text");
  EXPECT_EQ(shell.editor_hand_off().failure.take(), std::nullopt);

  // The failure is not taken before the text arrives, so the checks below show that the text
  // itself removed it.
  shell.open_failure_in_editor("Hotkey release timed out");
  shell.open_text_in_editor("captured");
  EXPECT_EQ(shell.editor_hand_off().failure.take(), std::nullopt);
  EXPECT_EQ(shell.editor_hand_off().text.take(), "captured");

  // The earlier hand-offs left the window visible, so it must be hidden first for the capture case
  // to prove anything.
  ASSERT_TRUE(host.hide("main"));
  capture.running = true;
  shell.open_failure_in_editor("Failed to capture selected text");
  EXPECT_FALSE(host.window("main")->visible) << "a region capture holds the window back";
  // Holding the window back does not lose the reason; it is stored all the same.
  EXPECT_EQ(shell.editor_hand_off().failure.take(), "Failed to capture selected text");
}

TEST_F(WindowShellTest, RetitlingUsesTheCurrentLanguageAndCreatesNothing) {
  ASSERT_TRUE(host.create_window(testing::window_spec("history", false, "Clipboard History")));
  ASSERT_TRUE(host.create_window(testing::window_spec("settings")));
  // Changed after the shell was built and the windows were made, so the new title shows that the
  // language is asked for at retitling time.
  language = "de";
  shell.retitle_app_windows();
  EXPECT_EQ(host.window("history")->title, "Zwischenablageverlauf");
  // Still the two windows made above: app windows that do not exist yet are skipped.
  EXPECT_EQ(host.window_labels().size(), 2U);
}

TEST_F(WindowShellTest, UpdateNoticeIsRecentredOnEveryOpenHelpWindowsAreNot) {
  EXPECT_TRUE(shell.open_window_by_label("update_notice"));
  EXPECT_FALSE(host.window("update_notice")->visible);  // shows itself once loaded
  // A new notice window stays hidden until its page has loaded; this event stands for the end of
  // that load.
  host.fire_page_load("update_notice");
  EXPECT_TRUE(host.window("update_notice")->visible);
  EXPECT_TRUE(shell.open_window_by_label("update_notice"));
  EXPECT_TRUE(shell.open_window_by_label("update_notice"));
  // Three opens give two centre calls: the first creates the window, and each of the two reopens
  // centres the existing one.
  EXPECT_EQ(host.count("center:update_notice"), 2U);
  EXPECT_TRUE(shell.open_window_by_label("voice_help"));
  EXPECT_TRUE(shell.open_window_by_label("voice_help"));
  EXPECT_EQ(host.count("center:voice_help"), 0U);
  EXPECT_EQ(host.window("voice_help")->spec.entry, "notice.html");
  EXPECT_EQ(host.window("voice_help")->background, (platform::Rgba{2, 6, 23, 255}));
}

TEST_F(WindowShellTest, EachFinishedReloadShowsANoticeWindowAgain) {
  EXPECT_TRUE(shell.open_window_by_label("voice_prompt"));
  EXPECT_EQ(host.window("voice_prompt")->spec.entry, "voice.html");
  // More than one pass is needed to show that the handler is not used up by the first load. Each
  // pass hides the window first, so the visible state must come from that pass's load.
  for (int load = 0; load < 3; ++load) {
    ASSERT_TRUE(shell.hide_app_window("voice_prompt"));
    host.fire_page_load("voice_prompt");
    EXPECT_TRUE(host.window("voice_prompt")->visible);
  }
}

// With a capture running, a normal open would be noted and deferred. Onboarding never asks, so
// noted stays empty, and the start-hidden flag stays pending too.
TEST_F(WindowShellTest, OnboardingIsShownDirectlyWithoutTheCaptureCheck) {
  capture.running = true;
  EXPECT_TRUE(shell.show_onboarding_window());
  const auto window = host.window("onboarding");
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(window->spec.max_size, (platform::LogicalSize{520, 600}));
  EXPECT_TRUE(capture.noted.empty());
  EXPECT_TRUE(shell.start_hidden().pending());
}

TEST_F(WindowShellTest, PositionEditorWindowRetriesOnAWorker) {
  EXPECT_EQ(shell.position_editor_window().error(), "Editor window not found");
  ASSERT_TRUE(host.create_window(testing::window_spec("main")));
  // An empty handle means the window exists but cannot be placed, so the retries keep failing and
  // the whole wait sequence is used up.
  host.handle = platform::NativeHandle{};
  EXPECT_TRUE(shell.position_editor_window());
  // The earlier call without a window failed at once, so only the second one started a worker.
  EXPECT_EQ(spawner.spawned, 1);
  EXPECT_EQ(sleeper.waits, (std::vector<long long>{80, 250, 700}));
}

TEST_F(WindowShellTest, HideAllHidesEveryWindowTheHostKnows) {
  for (const char* label : {"main", "launcher_bridge", "capture_indicator"}) {
    ASSERT_TRUE(host.create_window(testing::window_spec(label, true)));
  }
  // The entry names one window, so just main's hide fails. The other two must be hidden
  // regardless, though neither can be opened by label.
  host.failing = {"hide:main"};
  shell.hide_all_app_windows();
  EXPECT_FALSE(host.window("launcher_bridge")->visible);
  EXPECT_FALSE(host.window("capture_indicator")->visible);
}

// The system's close (Alt+F4, the taskbar's Close) does the closing work of
// the page's own close button: the settings cancel a dictation and a
// shortcut recording, the screenshot editor ends its session, and the
// windows are hidden rather than destroyed.
TEST_F(WindowShellTest, CloseRequestsDoTheWindowsClosingWorkAndHide) {
  // decision is the answer the host gets to its close request, and visible_after is the window's
  // state once the handler has run.
  struct Case {
    const char* label;
    platform::CloseDecision decision;
    std::vector<std::string> cancelled;
    bool visible_after;
  };
  // With keep_open the host leaves the window alone, so hiding it is up to the shell. The overlay
  // only has its capture cancelled and stays visible. For launcher_bridge the shell does nothing
  // but allow the close, which is why the fake still reports it as visible.
  const Case cases[] = {
      {"settings", platform::CloseDecision::keep_open, {"voice", "hotkey"}, false},
      {"screenshot_editor", platform::CloseDecision::keep_open, {"screenshot"}, false},
      {"screenshot_overlay", platform::CloseDecision::keep_open, {"capture"}, true},
      {"main", platform::CloseDecision::keep_open, {}, false},
      {"history", platform::CloseDecision::keep_open, {}, false},
      {"launcher_bridge", platform::CloseDecision::close, {}, true},
  };
  host.set_window_event_handler([this](const platform::WindowEvent& event) { return shell.on_window_event(event); });
  for (const auto& row : cases) {
    ASSERT_TRUE(host.create_window(testing::window_spec(row.label, true)));
    // Creating a window or an earlier row must not leak into this row's list.
    cancelled.clear();
    EXPECT_EQ(host.fire_close_request(row.label), row.decision) << row.label;
    EXPECT_EQ(cancelled, row.cancelled) << row.label;
    EXPECT_EQ(host.window(row.label)->visible, row.visible_after) << row.label;
  }
}

// Gaining the focus must change nothing, so that is checked before any loss. On a loss, the
// settings stay open and only the shortcut recording ends; a dictation goes on, whereas hiding the
// settings cancels both.
TEST_F(WindowShellTest, LosingTheFocusHidesTheHistoryAndEndsASettingsShortcutRecording) {
  for (const char* label : {"history", "settings", "main"}) ASSERT_TRUE(host.create_window(testing::window_spec(label, true)));
  const auto focus = [this](const char* label, bool focused) {
    (void)shell.on_window_event({platform::WindowEvent::Kind::focus_changed, label, focused});
  };
  focus("history", true);
  focus("settings", true);
  EXPECT_TRUE(cancelled.empty());
  EXPECT_TRUE(host.window("history")->visible);
  focus("history", false);
  focus("settings", false);
  focus("main", false);
  EXPECT_FALSE(host.window("history")->visible);
  EXPECT_TRUE(host.window("settings")->visible);
  EXPECT_TRUE(host.window("main")->visible);
  EXPECT_EQ(cancelled, (std::vector<std::string>{"hotkey"}));
}

// A sleeper whose waits hold until the test opens the gate, and whose wake
// signals also end early on notify(), as the real ones do.
class GateSleeper final : public Sleeper {
 public:
  // Only open() ends this wait. A retry that slept here instead of waiting on a wake signal could
  // not be stopped early, and joining it would block.
  void sleep_for(Millis) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }
  // The signal keeps a reference to this sleeper, so it must not outlive it.
  std::unique_ptr<WakeSignal> make_wake_signal() override { return std::make_unique<Signal>(*this); }
  // The gate never shuts again, so waits that begin after this return at once.
  void open() {
    {
      // Setting the flag under the lock keeps a waiter from missing it between testing its
      // condition and going to sleep.
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  // Signals share the sleeper's mutex and condition variable, so one open() reaches them all. A
  // notify() also wakes the waiters of other signals, which test their own condition and sleep on.
  class Signal final : public WakeSignal {
   public:
    explicit Signal(GateSleeper& owner) : owner_(owner) {}
    bool wait_for(Millis) override {
      std::unique_lock lock(owner_.mutex_);
      owner_.changed_.wait(lock, [this] { return owner_.open_ || notified_; });
      // True means notified, and false means that the gate opened, which plays the part of a
      // timeout. The exchange uses the notification up, so one sent before the wait still counts,
      // but only once.
      return std::exchange(notified_, false);
    }
    void wait() override { (void)wait_for(Millis{0}); }
    void notify() override {
      {
        const std::lock_guard lock(owner_.mutex_);
        notified_ = true;
      }
      owner_.changed_.notify_all();
    }

   private:
    GateSleeper& owner_;
    bool notified_{false};
  };

  // Guards open_ and the notified_ flag of each signal.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_{false};
};

// Real threads, counted while they run; a detached one is still joined at
// the end of the test, so a fault shows as a count, never as a stray thread.
class CountingSpawner final : public Spawner {
 public:
  // Runs before the members are destroyed, which the threads need because they still write to
  // running_. A std::thread destroyed while joinable would also end the program.
  ~CountingSpawner() override {
    for (auto& thread : threads_) {
      if (thread->joinable()) thread->join();
    }
  }
  Result<Thread> spawn(const ThreadOptions&, std::function<void()> body) override {
    // Counted here and not inside the thread, so running() includes it as soon as spawn returns,
    // even if the thread has yet to be scheduled.
    running_.fetch_add(1);
    threads_.push_back(std::make_shared<std::thread>([this, body = std::move(body)] {
      body();
      running_.fetch_sub(1);
    }));
    // The control shares ownership of the std::thread with the list, so either may go first.
    return Thread(std::make_unique<Control>(threads_.back()));
  }
  [[nodiscard]] int running() const { return running_.load(); }

 private:
  // A join waits for the thread; a detached one is left to the spawner.
  class Control final : public ThreadControl {
   public:
    explicit Control(std::shared_ptr<std::thread> thread) : thread_(std::move(thread)) {}
    void join() override {
      // The check makes a second join harmless, such as the one from the spawner's destructor.
      if (thread_->joinable()) thread_->join();
    }
    void detach() override {}

   private:
    std::shared_ptr<std::thread> thread_;
  };
  std::atomic<int> running_{0};
  std::vector<std::shared_ptr<std::thread>> threads_;
};

TEST(WindowShellEnd, APendingEditorPlacementRetryEndsWithTheShell) {
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  GateSleeper sleeper;
  CountingSpawner spawner;
  // The optional lets the test destroy the shell while the host and the spawner live on to be
  // examined.
  std::optional<WindowShell> shell;
  shell.emplace(host, native, sleeper, spawner, ShellPorts{});
  ASSERT_TRUE(host.create_window(testing::window_spec("main")));
  host.handle = platform::NativeHandle{};  // not placeable yet: the retry waits
  ASSERT_TRUE(shell->position_editor_window());
  ASSERT_EQ(spawner.running(), 1);

  // The gate is still shut, so the retry can finish here only if the shell notifies its wake
  // signal and then waits for the thread.
  shell.reset();
  // Read after the reset, so calls made while the shell was ending do not count against it.
  const auto calls_at_end = host.count("native_handle:main");
  EXPECT_EQ(spawner.running(), 0) << "the retry outlived the shell";
  // Lets a retry that is still waiting run on, so that a late call would show below and the
  // spawner's joins can return.
  sleeper.open();
  // Whatever the retry does after the shell ended reaches freed state.
  for (int i = 0; i < 200 && spawner.running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(host.count("native_handle:main"), calls_at_end) << "the retry reached the host after the shell ended";
}

}  // namespace
}  // namespace velutrin::shell
