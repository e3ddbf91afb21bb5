// PNG encoding and decoding for clipboard images and the history's image
// files, with one library on every target. Decoding checks the size the file
// declares against a pixel budget before it takes memory for the pixels: a
// PNG of a few bytes can claim to be 65,535 pixels square.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/clipboard.h"

namespace velutrin::platform {

// 8-bit RGBA PNG of the image. Fails for an empty image, one whose pixels do
// not match its size, or one over max_clipboard_image_pixels.
[[nodiscard]] Result<std::string> encode_png(const RgbaImage& image);

// The PNG's pixels as 8-bit RGBA, whatever its colour type.
[[nodiscard]] Result<RgbaImage> decode_png(std::string_view bytes,
                                           std::uint64_t max_pixels = max_clipboard_image_pixels);

// Width × height × 4 when that many bytes are within the pixel budget;
// nothing on overflow or when over the budget.
[[nodiscard]] std::optional<std::uint64_t> rgba_byte_count(std::uint64_t width, std::uint64_t height,
                                                           std::uint64_t max_pixels = max_clipboard_image_pixels);

// Baseline JPEG (SOF0) of the image's colour, three components, alpha
// dropped: the screenshot overlay's background. Fails for an empty image,
// one whose pixels do not match its size, or one wider or taller than a
// JPEG frame can say (65,535).
[[nodiscard]] Result<std::string> encode_jpeg(const RgbaImage& image, int quality);

}  // namespace velutrin::platform
