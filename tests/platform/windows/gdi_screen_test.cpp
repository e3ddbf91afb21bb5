// The screen and the program's own windows on Windows (under Wine's
// desktop): the monitors cover the virtual screen, the GDI grab shows what a
// window of this test painted, and the window is hidden and shown again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

#include "platform/own_windows.h"
#include "platform/screen_source.h"
#include "screenshot/desktop_geometry.h"

namespace velutrin::platform {
namespace {

constexpr int window_x = 100;
constexpr int window_y = 50;

LRESULT CALLBACK paint_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const RECT all{0, 0, 200, 100};
    const RECT block{20, 10, 70, 50};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, red);
    FillRect(dc, &block, blue);
    DeleteObject(red);
    DeleteObject(blue);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

// A 200×100 red popup at (100, 50) with a blue 50×40 block at (20, 10).
class PaintedWindow {
 public:
  PaintedWindow() {
    WNDCLASSW type{};
    type.lpfnWndProc = paint_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"VelutrinScreenTest";
    RegisterClassW(&type);
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"VelutrinScreenTest", L"", WS_POPUP, window_x,
                              window_y, 200, 100, nullptr, nullptr, type.hInstance, nullptr);
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
    pump();
  }
  ~PaintedWindow() { DestroyWindow(window_); }
  static void pump() {
    for (int i = 0; i < 20; ++i) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(10);
    }
  }
  [[nodiscard]] HWND handle() const { return window_; }

 private:
  HWND window_{nullptr};
};

std::array<std::uint8_t, 4> pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto at = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

TEST(GdiScreen, TheMonitorsCoverTheVirtualScreenAndTheGrabShowsAPaintedWindow) {
  PaintedWindow painted;
  auto screen = make_screen_source();
  ASSERT_TRUE(screen) << screen.error();
  const auto displays = (*screen)->displays();
  ASSERT_TRUE(displays) << displays.error();
  ASSERT_FALSE(displays->empty());
  const auto bounds = screenshot::virtual_desktop_bounds(*displays);
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->x, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(bounds->y, GetSystemMetrics(SM_YVIRTUALSCREEN));
  EXPECT_EQ(static_cast<int>(bounds->width), GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(static_cast<int>(bounds->height), GetSystemMetrics(SM_CYVIRTUALSCREEN));

  const auto x = static_cast<std::uint32_t>(window_x - bounds->x);
  const auto y = static_cast<std::uint32_t>(window_y - bounds->y);
  // Other tests in this Wine session show windows of their own, some of them
  // topmost too: the painted window is brought back on top and the grab
  // taken again a few times before its pixels are judged.
  std::optional<RgbaImage> image;
  for (int attempt = 0; attempt < 10; ++attempt) {
    SetWindowPos(painted.handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(painted.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PaintedWindow::pump();
    (*screen)->flush();
    auto grabbed = screenshot::compose_desktop(*bounds, *displays,
                                               [&](const ScreenDisplay& d) { return (*screen)->grab(d); });
    ASSERT_TRUE(grabbed) << grabbed.error();
    image = std::move(*grabbed);
    if (pixel(*image, x + 25, y + 15) == std::array<std::uint8_t, 4>{0, 0, 255, 255}) break;
  }
  EXPECT_EQ(pixel(*image, x + 25, y + 15), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*image, x + 150, y + 80), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST(GdiScreen, OwnWindowsAreListedHiddenAndShownWithoutActivation) {
  PaintedWindow painted;
  auto own = make_own_windows();
  const NativeHandle handle{NativeHandle::Kind::win32,
                            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(painted.handle()))};
  const auto listed = own->visible_own_windows();
  EXPECT_NE(std::find_if(listed.begin(), listed.end(), [&](const auto& w) { return w.handle.value == handle.value; }),
            listed.end());
  EXPECT_TRUE(own->is_own_window(handle));
  own->show_window(handle, sw_hide);
  EXPECT_FALSE(IsWindowVisible(painted.handle()));
  own->show_window(handle, sw_shownoactivate);
  EXPECT_TRUE(IsWindowVisible(painted.handle()));
  EXPECT_TRUE(own->make_borderless_popup(handle));
  EXPECT_NE(GetWindowLongPtrW(painted.handle(), GWL_STYLE) & WS_POPUP, 0);
  EXPECT_FALSE(own->is_own_window(NativeHandle{NativeHandle::Kind::win32, 0}));
}

}  // namespace
}  // namespace velutrin::platform
