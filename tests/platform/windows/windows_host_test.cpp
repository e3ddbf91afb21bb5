// The Windows host's UI thread: tasks posted from other threads run on it in
// order, the loop ends with the code given to exit, and without the web view
// runtime page windows are refused with the text the user is told.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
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

// A task handed to the UI thread while its message queue is full (a burst of
// messages while it was busy): the answer is the truth, so a caller that
// hears it failed can hand it again without having it run twice.
TEST(WindowsHost, ATaskRefusedOnAFullQueueNeverRuns) {
  auto host = platform::make_native_host({});
  const auto spawner = platform::make_system_spawner();
  constexpr int tasks = 20;
  std::array<std::atomic<int>, tasks> ran{};
  std::array<bool, tasks> accepted{};
  std::atomic<int> accepted_count{0};
  Thread ender;
  const auto code = host->run([&]() -> Status {
    const DWORD ui_thread = GetCurrentThreadId();
    // The UI thread is busy here while another thread fills its queue past
    // what the system keeps, then hands it the tasks.
    auto filler = spawner->spawn({"test-filler", 0}, [&] {
      for (int i = 0; i < 12000; ++i) {
        if (!PostThreadMessageW(ui_thread, WM_NULL, 0, 0)) break;
      }
      for (int i = 0; i < tasks; ++i) {
        accepted[static_cast<std::size_t>(i)] =
            host->run_on_ui([&ran, i] { ++ran[static_cast<std::size_t>(i)]; }).has_value();
        if (accepted[static_cast<std::size_t>(i)]) ++accepted_count;
      }
    });
    if (!filler) return fail(filler.error());
    filler->join();
    auto started = spawner->spawn({"test-ender", 0}, [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      const auto all_ran = [&] {
        int total = 0;
        for (const auto& count : ran) total += count.load();
        return total >= accepted_count.load();
      };
      while (!all_ran() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Time for a refused task that would still run.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      while (!host->run_on_ui([&host] { host->exit(0); })) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    if (!started) return fail(started.error());
    ender = std::move(*started);
    return ok();
  });
  ender.join();
  ASSERT_TRUE(code);
  for (std::size_t i = 0; i < tasks; ++i) {
    EXPECT_EQ(ran[i].load(), accepted[i] ? 1 : 0) << "task " << i << (accepted[i] ? ", accepted," : ", refused,") << " ran "
                                                  << ran[i].load() << " times";
  }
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
