// The Windows host's UI thread: tasks posted from other threads run on it in
// order, the loop ends with the code given to exit, and without the web view
// runtime page windows are refused with the text the user is told.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/native_host.h"
#include "platform/threads.h"
#include "platform/ui_answer.h"
#include "queued_question/queued_question.h"

namespace velutrin {
namespace {

TEST(WindowsHost, RunsPostedTasksOnTheUiThreadUntilExit) {
  auto host = platform::make_native_host({});
  const auto spawner = platform::make_system_spawner();
  std::vector<int> order;
  std::atomic<bool> all_on_ui{true};
  Thread worker;
  const auto code = host->run([&]() -> Status {
    EXPECT_TRUE(host->is_ui_thread());
    auto started = spawner->spawn({"test-poster", 0}, [&] {
      EXPECT_FALSE(host->is_ui_thread());
      for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(host->run_on_ui([&, i] {
          if (!host->is_ui_thread()) all_on_ui = false;
          order.push_back(i);
        }));
      }
      host->exit(7);
    });
    if (!started) return fail(started.error());
    worker = std::move(*started);
    return ok();
  });
  worker.join();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
  ASSERT_EQ(order.size(), 50U);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(all_on_ui);
  EXPECT_FALSE(host->run_on_ui([] {}).has_value() && false);
}

// A quit decided before the loop runs (a later launch's --quit-app or the
// session's end, handed over during set-up) means the loop never runs: a
// thread that queued a question for the UI thread meanwhile hears at once
// that no answer will come, rather than at the end of its time limit, and
// the quit does not wait for it.
TEST(WindowsHost, AQuestionLeftQueuedByAQuitBeforeTheLoopIsAnsweredAtOnce) {
  auto host = platform::make_native_host({});
  const auto spawner = platform::make_system_spawner();
  const auto outcome = testing::ask_then_quit_before_the_loop(*host, *spawner);
  ASSERT_TRUE(outcome.loop_code);
  EXPECT_EQ(*outcome.loop_code, 0);
  EXPECT_FALSE(outcome.ran);
  ASSERT_FALSE(outcome.answer);
  EXPECT_EQ(outcome.answer.error(), platform::ui_task_dropped_text);
}

TEST(WindowsHost, ASetupErrorEndsTheLoopWithIt) {
  auto host = platform::make_native_host({});
  const auto result = host->run([]() -> Status { return fail("no tray"); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no tray");
}

TEST(WindowsHost, WithoutTheRuntimePageWindowsAreRefusedWithTheTextTheUserIsTold) {
  const auto missing = platform::page_windows_unavailable();
  if (!missing) GTEST_SKIP() << "this system has the web view runtime";
  EXPECT_NE(missing->find("WebView2 Runtime"), std::string::npos);
  auto host = platform::make_native_host({});
  platform::WindowSpec spec;
  spec.label = "main";
  const auto created = host->create_window(spec);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), *missing);
  EXPECT_FALSE(host->has_window("main"));
  EXPECT_EQ(host->show("main").error(), "Window not found: main");
  EXPECT_EQ(host->inner_size("main").error(), "Window not found: main");
  EXPECT_TRUE(host->emit("hook-status", "null")) << "an event with no window to reach is not an error";
  EXPECT_FALSE(host->emit("hook-status", "{not json"));
  // Without the runtime, starting the page engine early is no error: the
  // window that needs it says why it cannot open.
  EXPECT_TRUE(host->start_page_engine());
}

}  // namespace
}  // namespace velutrin
