// The tray icon in a real (Wine) session: added to the notification area,
// its clicks reported, its menu data swapped, removed at its end.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string_view>

#include "platform/native_host.h"
#include "platform/tray.h"

namespace velutrin::platform {
namespace {

HWND find_thread_tray_window() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND candidate, LPARAM out) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(candidate, name, 64);
        if (std::wstring_view(name) != L"VelutrinTrayWindow") return TRUE;
        *reinterpret_cast<HWND*>(out) = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(WindowsTray, IconIsAddedReportsClicksAndIsRemovedAtItsEnd) {
  std::vector<std::string> seen;
  HWND window = nullptr;
  {
    // The test's thread is the UI thread: the tray's window lives on it.
    const auto host = make_native_host({});
    ASSERT_NE(host, nullptr);
    auto tray = make_native_tray(*host);
    EXPECT_FALSE(tray->exists());
    EXPECT_EQ(tray->set_menu({}).error(), "tray icon not found");
    TraySpec spec;
    spec.id = "velutrin-tray";
    spec.image = {32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0x80)};
    spec.menu.items.push_back({TrayMenuItem::Kind::entry, "quit", "Exit", true, false, 7});
    spec.on_icon = [&seen](const TrayIconEvent& event) {
      seen.push_back(event.kind == TrayIconEvent::Kind::click && event.released ? "click up" : "other");
    };
    ASSERT_TRUE(tray->create(std::move(spec)));
    EXPECT_TRUE(tray->exists());
    // Other tests running at the same time in this Wine session may own a tray
    // window of the same class: look for the one on this thread.
    window = find_thread_tray_window();
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_APP + 0x51, 1, WM_LBUTTONUP);
    SendMessageW(window, WM_APP + 0x51, 1, WM_MOUSEMOVE);
    EXPECT_TRUE(tray->set_menu({}));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"click up", "other"}));
  EXPECT_FALSE(IsWindow(window));
}

// Whether the notification area shows the tray's icon: a change to an icon
// it does not know is refused.
bool icon_shown(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  data.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST(WindowsTray, IconIsAddedAgainWhenTheTaskbarRestarts) {
  const auto host = make_native_host({});
  ASSERT_NE(host, nullptr);
  auto tray = make_native_tray(*host);
  TraySpec spec;
  spec.id = "velutrin-tray";
  spec.image = {32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0x80)};
  ASSERT_TRUE(tray->create(std::move(spec)));
  const HWND window = find_thread_tray_window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(icon_shown(window));
  // Explorer ends: its icons go with it. The new taskbar says so to every
  // top-level window.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  ASSERT_NE(Shell_NotifyIconW(NIM_DELETE, &data), FALSE);
  ASSERT_FALSE(icon_shown(window));
  SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(icon_shown(window));
  // An announcement while the icon is still shown keeps it, once.
  SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(icon_shown(window));
}

}  // namespace
}  // namespace velutrin::platform
