// Sign-out and shut-down in a real (Wine) session: a windowed program hears
// them only as session messages to its top-level windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/termination.h"
#include "platform/threads.h"
#include "own_top_level_window.h"

namespace velutrin::platform {
namespace {

HWND find_session_end_window() { return testing::find_own_top_level_window(L"VelutrinSessionEndWindow"); }

TEST(WindowsTermination, SignOutRunsTheQuitStepsAndHoldsTheSessionUntilTheyAreDone) {
  const auto spawner = make_system_spawner();
  std::atomic<int> requests{0};
  auto watch = watch_termination_requests(*spawner, [&requests] { requests.fetch_add(1); });
  ASSERT_TRUE(watch) << watch.error();
  const HWND window = find_session_end_window();
  ASSERT_NE(window, nullptr) << "no top-level window hears the session's end";

  DWORD_PTR allowed = 0;
  ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 2000, &allowed), 0);
  EXPECT_EQ(allowed, TRUE);
  // A cancelled end of session asks nothing of the program.
  SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_EQ(requests.load(), 0);

  std::atomic<bool> returned{false};
  std::thread session([window, &returned] {
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    returned.store(true);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (requests.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(requests.load(), 1);
  // Windows may end the process once the message returns: not before the
  // program's quit steps end the watch.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(returned.load());
  watch->reset();
  session.join();
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace velutrin::platform
