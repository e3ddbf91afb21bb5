// The icon as a StatusNotifierItem carries it: ARGB32 pixels in network byte
// order (alpha first), straight alpha, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/tray.h"

namespace velutrin::platform::linux_sni {

// Empty for an empty or malformed image.
[[nodiscard]] std::vector<std::uint8_t> argb32_network_order(const TrayImage& image);

}  // namespace velutrin::platform::linux_sni
