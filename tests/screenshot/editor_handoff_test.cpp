// Handing a region to the screenshot editor: the pending store, the window
// and page operations of a hand-off, its failure ending, the re-sync passes
// and the editor's reset.
#include "screenshot/editor_handoff.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "common/base64.h"
#include "platform/png_codec.h"
#include "screenshot_fixture.h"

namespace velutrin::screenshot {
namespace {

using testing::CaptureFixture;

// Holds the re-sync thread at its first wait until the test lets it go.
class GateSleeper final : public Sleeper {
 public:
  void sleep_for(Millis) override {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_{false};
};

class EditorHandoffTest : public CaptureFixture {
 protected:
  EditorHandoff& editor(Sleeper& resync_sleeper) {
    if (!editor_) {
      editor_ = std::make_unique<EditorHandoff>(
          capture(), pending,
          EditorHandoffPorts{host, clock, resync_sleeper, *spawner, [this](std::string_view event) {
                               const std::lock_guard lock(events_mutex);
                               events.emplace_back(event);
                             }});
    }
    return *editor_;
  }
  ~EditorHandoffTest() override {
    gate.open();
    editor_.reset();
  }

  PendingCaptures pending;
  GateSleeper gate;
  std::unique_ptr<EditorHandoff> editor_;
};

TEST_F(EditorHandoffTest, AHandOffOpensTheEditorEndsTheCaptureAndTellsThePage) {
  const auto id = open();
  host.clear_calls();
  ASSERT_TRUE(editor(gate).open_editor_with_region(id, CaptureRect{-100, 0, 30, 20}));

  const auto meta = pending.meta(id);
  ASSERT_TRUE(meta);
  EXPECT_EQ(*meta, (PendingCaptureMeta{id, 30, 20, 1772719200000}));
  const auto png = pending.take_png(id);
  ASSERT_TRUE(png);
  const auto image = platform::decode_png(*png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels[0], 10) << "the region of the left display";

  const auto editor_window = host.window("screenshot_editor");
  ASSERT_TRUE(editor_window);
  EXPECT_EQ(editor_window->spec.title, "Screenshot");
  EXPECT_EQ(editor_window->spec.size, (platform::LogicalSize{720, 560}));
  EXPECT_EQ(editor_window->min_size, (platform::LogicalSize{480, 400}));
  EXPECT_TRUE(editor_window->spec.always_on_top);
  EXPECT_TRUE(editor_window->visible);
  EXPECT_TRUE(editor_window->focused);
  // The hand-off gives the editor the whole work area.
  EXPECT_TRUE(editor_window->maximized);
  EXPECT_LT(host.count("maximize:screenshot_editor"), 2U);
  EXPECT_EQ(capture().active_capture_id(), 0U);
  EXPECT_EQ(capture().editor_capture_id().load(), id);
  EXPECT_EQ(destroyed(), std::vector<std::string>{"screenshot_overlay"});

  const std::string payload = R"({"capture_id":1,"width":30,"height":20,"captured_at_ms":1772719200000})";
  const auto scripts = host.evaluated();
  ASSERT_EQ(scripts.size(), 3U);  // the overlay's classes, then the editor's two
  EXPECT_EQ(scripts[1].first, "screenshot_editor");
  EXPECT_EQ(scripts[1].second,
            "window.dispatchEvent(new CustomEvent('velutrin-screenshot-capture', { detail: { captureId: 1 } }));");
  EXPECT_EQ(scripts[2].second, "\n(() => {\n  const item = { payload: " + payload +
                                   ", imageUrl: \"data:image/png;base64," + encode_base64(*png) +
                                   "\" };\n  window.__velutrinScreenshotQueue = window.__velutrinScreenshotQueue || [];\n"
                                   "  window.__velutrinScreenshotQueue.push(item);\n"
                                   "  window.dispatchEvent(new CustomEvent('velutrin-screenshot-inline', { detail: item "
                                   "}));\n})();\n");

  std::vector<std::string> sent;
  for (const auto& e : host.emitted()) {
    if (e.event != "screenshot-overlay-opened") sent.push_back((e.target.empty() ? "*" : e.target) + " " + e.event + " " + e.payload);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"* screenshot-editor-sync null",
                                            "* screenshot-region-selected " + payload,
                                            "screenshot_editor screenshot-region-selected " + payload}));
  EXPECT_EQ(recorded_events(), std::vector<std::string>{"screenshot_success"});
}

TEST_F(EditorHandoffTest, AFailureToShowTheEditorKeepsTheCaptureAndDropsTheImage) {
  for (const auto* failing : {"create:screenshot_editor", "unminimize:screenshot_editor", "show:screenshot_editor"}) {
    SCOPED_TRACE(failing);
    host.failing = {failing};
    events.clear();
    const auto id = open();
    const auto handed = editor(gate).open_editor_with_region(id, CaptureRect{0, 0, 20, 20});
    EXPECT_FALSE(handed);
    EXPECT_TRUE(pending.metas().empty());
    EXPECT_EQ(recorded_events(), std::vector<std::string>{"screenshot_failed"});
    EXPECT_EQ(capture().active_capture_id(), id);
    EXPECT_TRUE(host.window("screenshot_overlay")->visible);
    host.failing.clear();
    ASSERT_TRUE(capture().cancel(id));
  }
}

TEST_F(EditorHandoffTest, AnEditorOnScreenBeforeTheCaptureIsNotRestoredWithoutActivation) {
  own.windows[1] = {};  // the fake host's windows all have handle 1
  const auto id = open();
  own.calls.clear();
  ASSERT_TRUE(editor(gate).open_editor_with_region(id, CaptureRect{0, 0, 20, 20}));
  EXPECT_TRUE(own.calls.empty()) << ::testing::PrintToString(own.calls);
  EXPECT_TRUE(host.window("screenshot_editor")->focused);
}

TEST_F(EditorHandoffTest, ReSyncRunsSevenPassesUntilTheEditorOrTheStoreMovesOn) {
  const auto id = open();
  ASSERT_TRUE(editor(gate).open_editor_with_region(id, CaptureRect{0, 0, 20, 20}));
  const auto passes = [this] {
    std::size_t count = 0;
    for (const auto& e : host.emitted()) count += e.event == "screenshot-editor-opened" && e.target.empty() ? 1U : 0U;
    return count;
  };
  host.clear_calls();

  // The gate holds the hand-off's own thread; the body runs here instead,
  // on a sleeper that only notes its waits.
  testing::NotingSleeper waits;
  EditorHandoff here(capture(), pending, EditorHandoffPorts{host, clock, waits, *spawner, [](std::string_view) {}});
  const auto before = passes();
  here.sync_editor(id);
  EXPECT_EQ(passes() - before, 7U);
  EXPECT_EQ(waits.waits, std::vector<Millis>(editor_resync_waits.begin(), editor_resync_waits.end()));

  // The editor is reset after the third pass: the fourth does not run.
  testing::NotingSleeper stopping;
  stopping.after_wait = [&](std::size_t count) {
    if (count == 4) here.reset_editor();
  };
  EditorHandoff reset_run(capture(), pending, EditorHandoffPorts{host, clock, stopping, *spawner, [](std::string_view) {}});
  capture().editor_capture_id().store(id);
  const auto before_reset = passes();
  reset_run.sync_editor(id);
  EXPECT_EQ(passes() - before_reset, 3U);

  // The page cleared the image: no pass at all.
  capture().editor_capture_id().store(id);
  pending.remove(id);
  const auto before_clear = passes();
  here.sync_editor(id);
  EXPECT_EQ(passes(), before_clear);
}

TEST_F(EditorHandoffTest, ResetLeavesThePendingImagesAndLogs) {
  const auto id = open();
  ASSERT_TRUE(editor(gate).open_editor_with_region(id, CaptureRect{0, 0, 20, 20}));
  editor(gate).hide_editor();
  EXPECT_EQ(capture().editor_capture_id().load(), 0U);
  EXPECT_FALSE(host.window("screenshot_editor")->visible);
  EXPECT_TRUE(pending.meta(id));
  EXPECT_TRUE(log.contains("[velutrin] screenshot editor closed, capture session reset"));
}

// The shell keeps windows the user opens in front of the editor while it is
// up; every way the editor goes, also those that pass the shell by (its copy,
// Escape in the keyboard hook), tells it.
TEST_F(EditorHandoffTest, EveryHideOfTheEditorTellsTheShell) {
  int told = 0;
  EditorHandoff here(capture(), pending,
                     EditorHandoffPorts{host, clock, gate, *spawner, [](std::string_view) {}, [&told] { ++told; }});
  ASSERT_TRUE(host.create_window(velutrin::testing::window_spec("screenshot_editor", true)));
  here.hide_editor();
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(host.window("screenshot_editor")->visible);
  here.reset_editor();
  EXPECT_EQ(told, 2);
}

TEST(PendingCapturesStore, KeepsTheTenNewestAndAnswersByIdOrNewest) {
  PendingCaptures store;
  for (std::uint64_t id = 1; id <= 11; ++id) {
    store.put(PendingCapture{"png" + std::to_string(id), PendingCaptureMeta{id, 1, 1, id * 1000}});
  }
  std::vector<std::uint64_t> ids;
  for (const auto& meta : store.metas()) ids.push_back(meta.capture_id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(store.take_png(0), "png11");
  EXPECT_EQ(store.take_png(5), "png5");
  EXPECT_EQ(store.take_png(5), "png5") << "taking leaves the entry";
  EXPECT_EQ(store.take_png(1).error(), "No pending screenshot");
  store.remove(5);
  EXPECT_EQ(store.take_png(5).error(), "No pending screenshot");

  store.put(PendingCapture{"", PendingCaptureMeta{12, 1, 1, 0}});
  EXPECT_EQ(store.take_png(12).error(), "Pending screenshot is empty");
  EXPECT_EQ(store.newest()->capture_id, 11U) << "an empty entry does not count";
  EXPECT_FALSE(store.meta(12));
  EXPECT_EQ(store.metas().back().capture_id, 11U);
  store.clear();
  EXPECT_EQ(store.take_png(0).error(), "No pending screenshot");
  EXPECT_FALSE(store.newest());
}

}  // namespace
}  // namespace velutrin::screenshot
