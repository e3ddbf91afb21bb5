// Showing the program's orbs without activation, against the real user32
// (run under Wine in CI): the window becomes visible while the window in
// front keeps the focus, and hides again; a window that is gone is an error.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/native_host.h"
#include "platform/window_placement.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::platform {
namespace {

HWND make_window(const wchar_t* title) {
  return CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 120, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

NativeHandle handle_of(HWND window) {
  return {NativeHandle::Kind::win32, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window))};
}

void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(NativeShowWindow, ShowsWithoutTakingTheFocusAndHidesAgain) {
  testing::FakeHost host;
  const auto native = make_native_windows(host);
  HWND front = make_window(L"front");
  HWND orb = make_window(L"orb");
  ASSERT_NE(front, nullptr);
  ASSERT_NE(orb, nullptr);
  ShowWindow(front, SW_SHOW);
  SetForegroundWindow(front);
  pump();
  const HWND before = GetForegroundWindow();

  ASSERT_TRUE(native->show_window(handle_of(orb), sw_shownoactivate));
  pump();
  EXPECT_TRUE(IsWindowVisible(orb));
  EXPECT_EQ(GetForegroundWindow(), before);
  EXPECT_NE(GetForegroundWindow(), orb);

  ASSERT_TRUE(native->show_window(handle_of(orb), sw_hide));
  pump();
  EXPECT_FALSE(IsWindowVisible(orb));

  DestroyWindow(orb);
  EXPECT_FALSE(native->show_window(handle_of(orb), sw_shownoactivate));
  DestroyWindow(front);
}

}  // namespace
}  // namespace velutrin::platform
