/*
 * Turns a tray image's RGBA bytes into a new ARGB buffer, pixel by pixel.
 */
#include "platform/linux/status_notifier_pixmap.h"

namespace velutrin::platform::linux_sni {

std::vector<std::uint8_t> argb32_network_order(const TrayImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  // A size that is a multiple of four keeps at + 3 in bounds below.
  if (pixels == 0 || image.rgba.size() != pixels * 4) return {};
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t at = 0; at < image.rgba.size(); at += 4) {
    // Bytes 1, 2, 3, 4 become 4, 1, 2, 3.
    out[at] = image.rgba[at + 3];
    out[at + 1] = image.rgba[at];
    out[at + 2] = image.rgba[at + 1];
    out[at + 3] = image.rgba[at + 2];
  }
  return out;
}

}  // namespace velutrin::platform::linux_sni
