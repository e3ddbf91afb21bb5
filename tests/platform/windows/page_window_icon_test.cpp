// Settings, the editor and the history show in the taskbar and in Alt+Tab
// with the program's icon. A page window is made here without its web view
// (Wine has no web view runtime); the window and its class are what the
// taskbar reads.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/page_window.h"

namespace velutrin::platform {
namespace {

// The side of an icon's image, in pixels; 0 for no icon.
int icon_side(HICON icon) {
  if (icon == nullptr) return 0;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

TEST(PageWindowIcon, TheWindowAndItsClassCarryTheProgramIconInBothSizes) {
  windows::PageWindowEvents events;
  events.focus_changed = [](std::string_view, bool) {};
  events.close_requested = [](std::string_view) { return CloseDecision::keep_open; };
  events.destroyed = [](std::string_view) {};
  WindowSpec spec;
  spec.label = "settings";
  spec.title = "Velutrin Settings";
  spec.size = {940, 700};
  auto window = windows::PageWindow::create(spec, events, false);
  ASSERT_TRUE(window) << window.error();
  const HWND handle = (*window)->handle();
  ASSERT_NE(handle, nullptr);
  const UINT dpi = GetDpiForWindow(handle);

  const auto class_big = reinterpret_cast<HICON>(GetClassLongPtrW(handle, GCLP_HICON));
  const auto class_small = reinterpret_cast<HICON>(GetClassLongPtrW(handle, GCLP_HICONSM));
  EXPECT_NE(class_big, nullptr) << "the page window class has no icon";
  EXPECT_NE(class_small, nullptr) << "the page window class has no small icon";
  EXPECT_EQ(icon_side(class_big), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(icon_side(class_small), GetSystemMetrics(SM_CXSMICON));

  // What the taskbar and Alt+Tab ask the window for.
  const auto window_big = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_BIG, 0));
  const auto window_small = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_SMALL, 0));
  EXPECT_NE(window_big, nullptr) << "the page window was given no icon";
  EXPECT_NE(window_small, nullptr) << "the page window was given no small icon";
  EXPECT_EQ(icon_side(window_big), GetSystemMetricsForDpi(SM_CXICON, dpi));
  EXPECT_EQ(icon_side(window_small), GetSystemMetricsForDpi(SM_CXSMICON, dpi));
  (*window)->destroy();
}

}  // namespace
}  // namespace velutrin::platform
