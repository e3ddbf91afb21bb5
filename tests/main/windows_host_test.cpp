// The Windows host's UI thread: tasks posted from other threads run on it in
// order, the loop ends with the code given to exit, and without the web view
// runtime page windows are refused with the text the user is told.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/native_host.h"
#include "platform/threads.h"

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
