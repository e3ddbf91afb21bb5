// Message boxes of the Windows host at quit: a box that waits for the user
// on another thread is closed when the program quits, so that thread can be
// joined, and no box opens after the quit.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>

#include "platform/native_host.h"
#include "platform/threads.h"
#include "thread_dialog.h"

namespace velutrin {
namespace {

bool message_box_open(DWORD thread) { return test_support::shown_dialog_of_thread(thread) != nullptr; }

// Quitting while a box waits for the user on another thread closes it, so
// that thread can be joined; no box opens after the quit.
TEST(WindowsHost, QuittingClosesAnOpenMessageBoxAndRefusesNewOnes) {
  auto host = platform::make_native_host({});
  const auto spawner = platform::make_system_spawner();
  std::atomic<DWORD> box_thread{0};
  std::atomic<bool> box_returned{false};
  std::atomic<bool> seen_open{false};
  Thread asker;
  Thread quitter;
  const auto code = host->run([&]() -> Status {
    auto box = spawner->spawn({"test-box", 0}, [&] {
      box_thread = GetCurrentThreadId();
      EXPECT_TRUE(host->message_box("Velutrin", "Waiting for the user", platform::MessageBoxKind::warning));
      box_returned = true;
    });
    if (!box) return fail(box.error());
    asker = std::move(*box);
    auto quit = spawner->spawn({"test-quit", 0}, [&] {
      for (int i = 0; i < 200 && !seen_open; ++i) {
        Sleep(50);
        if (box_thread != 0) seen_open = message_box_open(box_thread);
      }
      host->exit(4);
    });
    if (!quit) return fail(quit.error());
    quitter = std::move(*quit);
    return ok();
  });
  quitter.join();
  asker.join();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 4);
  EXPECT_TRUE(seen_open);
  EXPECT_TRUE(box_returned);
  const DWORD before = GetTickCount();
  EXPECT_TRUE(host->message_box("Velutrin", "Too late", platform::MessageBoxKind::error));
  EXPECT_LT(GetTickCount() - before, 1000U);
}

}  // namespace
}  // namespace velutrin
