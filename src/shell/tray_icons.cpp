#include "shell/tray_icons.h"

#include "platform/png_codec.h"

namespace velutrin::shell {

Result<platform::TrayImage> render_tray_icon(std::size_t index) {
  const auto png = tray_icon_png(index);
  if (png.empty()) return fail("no tray icon " + std::to_string(index));
  auto decoded = platform::decode_png(png, std::uint64_t{tray_icon_side} * tray_icon_side);
  if (!decoded) return fail("tray icon " + std::to_string(index) + ": " + decoded.error());
  if (decoded->width != tray_icon_side || decoded->height != tray_icon_side) {
    return fail("tray icon " + std::to_string(index) + " is not " + std::to_string(tray_icon_side) + " pixels square");
  }
  return platform::TrayImage{decoded->width, decoded->height, std::move(decoded->pixels)};
}

std::vector<platform::TrayImage> tray_menu_icons() {
  std::vector<platform::TrayImage> icons;
  icons.reserve(tray_icon_count);
  for (std::size_t i = 0; i < tray_icon_count; ++i) {
    auto icon = render_tray_icon(i);
    icons.push_back(icon ? std::move(*icon) : platform::TrayImage{});
  }
  return icons;
}

}  // namespace velutrin::shell
