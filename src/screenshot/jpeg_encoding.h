// The overlay's background: the frozen desktop as a baseline JPEG, which the
// overlay page shows under the selection. JPEG because a 4K desktop is tens
// of megabytes as pixels and a few hundred kilobytes this way.
#pragma once

#include <string>

#include "common/result.h"
#include "platform/clipboard.h"

namespace velutrin::screenshot {

inline constexpr int overlay_background_quality = 72;

// Baseline JPEG (SOF0) of the image's colour, three components, alpha
// dropped. Fails for an empty image or one whose pixels do not match its
// size.
[[nodiscard]] Result<std::string> encode_jpeg(const platform::RgbaImage& image, int quality);

}  // namespace velutrin::screenshot
