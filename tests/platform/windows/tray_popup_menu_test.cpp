// The tray's popup menu in a real (Wine) session: each entry with a picture
// carries a 32-bit bitmap of it with premultiplied colours, the check entry
// carries its mark and no picture, and a broken picture leaves a plain
// entry.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/windows/tray_popup_menu.h"

namespace velutrin::platform::windows {
namespace {

TrayImage two_by_one() {
  // Opaque red, then half-transparent white.
  return {2, 1, {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}};
}

std::vector<std::uint8_t> bits_of(HBITMAP bitmap) {
  DIBSECTION section{};
  if (GetObjectW(bitmap, sizeof section, &section) != sizeof section) return {};
  const auto* bits = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
  const auto size = static_cast<std::size_t>(section.dsBm.bmWidthBytes) * static_cast<std::size_t>(section.dsBm.bmHeight);
  return {bits, bits + size};
}

MENUITEMINFOW item_info(HMENU menu, UINT position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_BITMAP | MIIM_ID | MIIM_STATE | MIIM_FTYPE;
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info));
  return info;
}

TEST(TrayPopupMenu, BitmapIsTopDownBgraWithPremultipliedColours) {
  HBITMAP bitmap = premultiplied_bitmap(two_by_one());
  ASSERT_NE(bitmap, nullptr);
  BITMAP shape{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof shape, &shape), static_cast<int>(sizeof shape));
  EXPECT_EQ(shape.bmBitsPixel, 32);
  EXPECT_EQ(shape.bmWidth, 2);
  EXPECT_EQ(shape.bmHeight, 1);
  EXPECT_EQ(bits_of(bitmap), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80}));
  DeleteObject(bitmap);
  EXPECT_EQ(premultiplied_bitmap({}), nullptr);
  EXPECT_EQ(premultiplied_bitmap({2, 2, std::vector<std::uint8_t>(4, 0xFF)}), nullptr);
}

TEST(TrayPopupMenu, EntriesCarryTheirPicturesAndStates) {
  TrayMenu menu;
  using K = TrayMenuItem::Kind;
  menu.items.push_back({K::entry, "work", "Editor\tAlt+Y", true, false, 0});
  menu.items.push_back({K::entry, "screenshot", "Region screenshot", false, false, 1});
  menu.items.push_back({K::separator, {}, {}, true, false, std::nullopt});
  menu.items.push_back({K::check, "touchpad_lock", "Touchpad lock", true, true, std::nullopt});
  menu.items.push_back({K::entry, "quit", "Exit", true, false, 2});
  menu.items.push_back({K::entry, "website", "Website", true, false, 9});  // no such picture
  menu.icons = {two_by_one(), {28, 28, std::vector<std::uint8_t>(28 * 28 * 4, 0x40)}, {2, 2, {1, 2, 3}}};

  const TrayPopupMenu popup(menu);
  ASSERT_NE(popup.handle(), nullptr);
  ASSERT_EQ(GetMenuItemCount(popup.handle()), 6);

  const auto editor = item_info(popup.handle(), 0);
  EXPECT_EQ(editor.wID, 1U);
  ASSERT_NE(editor.hbmpItem, nullptr);
  EXPECT_EQ(bits_of(editor.hbmpItem), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80}));

  const auto screenshot = item_info(popup.handle(), 1);
  ASSERT_NE(screenshot.hbmpItem, nullptr);
  EXPECT_TRUE(screenshot.fState & MFS_GRAYED);
  BITMAP shape{};
  GetObjectW(screenshot.hbmpItem, sizeof shape, &shape);
  EXPECT_EQ(shape.bmWidth, 28);

  EXPECT_TRUE(item_info(popup.handle(), 2).fType & MFT_SEPARATOR);
  const auto touchpad = item_info(popup.handle(), 3);
  EXPECT_TRUE(touchpad.fState & MFS_CHECKED);
  EXPECT_EQ(touchpad.hbmpItem, nullptr);
  EXPECT_EQ(item_info(popup.handle(), 4).hbmpItem, nullptr);  // its picture is malformed
  EXPECT_EQ(item_info(popup.handle(), 5).hbmpItem, nullptr);

  wchar_t label[64] = {};
  GetMenuStringW(popup.handle(), 0, label, 64, MF_BYPOSITION);
  EXPECT_STREQ(label, L"Editor\tAlt+Y");
}

}  // namespace
}  // namespace velutrin::platform::windows
