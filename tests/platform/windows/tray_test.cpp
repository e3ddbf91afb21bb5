// The tray icon in a real (Wine) session: added to the notification area,
// its clicks reported, its menu data swapped, removed at its end.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/native_host.h"
#include "platform/tray.h"

namespace velutrin::platform {
namespace {

TEST(WindowsTray, IconIsAddedReportsClicksAndIsRemovedAtItsEnd) {
  std::vector<std::string> seen;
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
    HWND window = FindWindowW(L"VelutrinTrayWindow", nullptr);
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_APP + 0x51, 1, WM_LBUTTONUP);
    SendMessageW(window, WM_APP + 0x51, 1, WM_MOUSEMOVE);
    EXPECT_TRUE(tray->set_menu({}));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"click up", "other"}));
  EXPECT_EQ(FindWindowW(L"VelutrinTrayWindow", nullptr), nullptr);
}

}  // namespace
}  // namespace velutrin::platform
