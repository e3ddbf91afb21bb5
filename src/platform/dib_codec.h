// Packed device-independent bitmaps, what the Windows clipboard's CF_DIB and
// CF_DIBV5 hold: read from whatever program copied an image, written for
// those that paste one. Kept apart from the clipboard so that the decoder of
// other programs' bytes builds, and is tested and fuzzed, on every system.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/clipboard.h"

namespace velutrin::platform {

// RGBA of a packed DIB: a BITMAPINFOHEADER or a larger header (V4, V5), 24 or
// 32 bits a pixel, plain or with the standard colour masks, bottom-up or
// top-down. A 32-bit bitmap whose fourth bytes are all 0 is opaque (most
// programs leave them so). Within max_clipboard_image_pixels.
[[nodiscard]] Result<RgbaImage> dib_to_rgba(std::string_view dib);

// A bottom-up 32-bit DIB with a BITMAPV5HEADER that keeps the alpha.
[[nodiscard]] Result<std::string> rgba_to_dibv5(const RgbaImage& image);

}  // namespace velutrin::platform
