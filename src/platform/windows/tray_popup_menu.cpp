#include "platform/windows/tray_popup_menu.h"

#include <cstdint>

#include "platform/windows/wide_string.h"

namespace velutrin::platform::windows {

HBITMAP premultiplied_bitmap(const TrayImage& image) {
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(image.width);
  info.bmiHeader.biHeight = -static_cast<LONG>(image.height);  // rows top to bottom, as the image
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return nullptr;
  // The image keeps straight alpha in RGBA order; the menu blends BGRA with
  // colours already multiplied by alpha, else the soft edges turn light.
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < expected; i += 4) {
    const unsigned alpha = image.rgba[i + 3];
    const auto times_alpha = [alpha](unsigned value) { return static_cast<std::uint8_t>((value * alpha + 127) / 255); };
    out[i] = times_alpha(image.rgba[i + 2]);
    out[i + 1] = times_alpha(image.rgba[i + 1]);
    out[i + 2] = times_alpha(image.rgba[i]);
    out[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  GdiFlush();
  return bitmap;
}

TrayPopupMenu::TrayPopupMenu(const TrayMenu& menu) : menu_(CreatePopupMenu()) {
  if (menu_ == nullptr) return;
  bitmaps_.reserve(menu.icons.size());
  for (const auto& icon : menu.icons) bitmaps_.push_back(premultiplied_bitmap(icon));
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const auto& item = menu.items[i];
    if (item.kind == TrayMenuItem::Kind::separator) {
      AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (!item.enabled) flags |= MF_GRAYED;
    if (item.kind == TrayMenuItem::Kind::check && item.checked) flags |= MF_CHECKED;
    AppendMenuW(menu_, flags, i + 1, to_wide(item.label).c_str());
    if (!item.icon || *item.icon >= bitmaps_.size() || bitmaps_[*item.icon] == nullptr) continue;
    MENUITEMINFOW picture{};
    picture.cbSize = sizeof picture;
    picture.fMask = MIIM_BITMAP;
    picture.hbmpItem = bitmaps_[*item.icon];
    SetMenuItemInfoW(menu_, static_cast<UINT>(i + 1), FALSE, &picture);
  }
}

TrayPopupMenu::~TrayPopupMenu() {
  if (menu_ != nullptr) DestroyMenu(menu_);
  for (HBITMAP bitmap : bitmaps_) {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
}

}  // namespace velutrin::platform::windows
