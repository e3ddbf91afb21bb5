#include "platform/dib_codec.h"

#include <cstdint>

#include "platform/png_codec.h"

namespace velutrin::platform {
namespace {

// The header layouts as Windows writes them: little-endian, packed.
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kV5HeaderSize = 124;
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionBitfields = 3;
constexpr std::uint32_t kRedMask = 0x00FF0000U;
constexpr std::uint32_t kGreenMask = 0x0000FF00U;
constexpr std::uint32_t kBlueMask = 0x000000FFU;
constexpr std::uint32_t kAlphaMask = 0xFF000000U;
constexpr std::uint32_t kColourSpaceSrgb = 0x73524742;  // "sRGB" as the header spells it
constexpr std::uint32_t kIntentImages = 4;              // LCS_GM_IMAGES

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
void write_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFFU);
}
void write_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFFU);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

}  // namespace

Result<RgbaImage> dib_to_rgba(std::string_view dib) {
  if (dib.size() < kInfoHeaderSize) return fail("The bitmap on the clipboard is truncated");
  const std::uint32_t header_size = read_u32(dib, 0);
  const auto header_width = static_cast<std::int32_t>(read_u32(dib, 4));
  const auto header_height = static_cast<std::int32_t>(read_u32(dib, 8));
  const std::uint16_t planes = read_u16(dib, 12);
  const std::uint16_t bit_count = read_u16(dib, 14);
  const std::uint32_t compression = read_u32(dib, 16);
  const std::uint32_t colours_used = read_u32(dib, 32);
  const bool bitfields = compression == kCompressionBitfields;
  if (header_width <= 0 || header_height == 0 || planes != 1 || (bit_count != 32 && bit_count != 24) ||
      (compression != kCompressionRgb && !bitfields)) {
    return fail("The bitmap on the clipboard has a format that is not supported");
  }
  const bool top_down = header_height < 0;
  const auto width = static_cast<std::uint64_t>(header_width);
  const std::uint64_t height = top_down ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(header_height))
                                        : static_cast<std::uint64_t>(header_height);
  const auto byte_count = rgba_byte_count(width, height);
  if (!byte_count) return fail("The image is too large");
  // BI_BITFIELDS with the small header keeps three masks after it; the V4
  // and V5 headers hold them inside themselves.
  std::uint64_t offset = header_size;
  std::uint32_t red_mask = kRedMask;
  std::uint32_t green_mask = kGreenMask;
  std::uint32_t blue_mask = kBlueMask;
  if (bitfields) {
    const std::size_t masks_at = kInfoHeaderSize;
    if (dib.size() < masks_at + 12) return fail("The bitmap on the clipboard is truncated");
    red_mask = read_u32(dib, masks_at);
    green_mask = read_u32(dib, masks_at + 4);
    blue_mask = read_u32(dib, masks_at + 8);
    if (header_size == kInfoHeaderSize) offset += 12;
  }
  if (red_mask != kRedMask || green_mask != kGreenMask || blue_mask != kBlueMask) {
    return fail("The bitmap on the clipboard has a format that is not supported");
  }
  offset += std::uint64_t{colours_used} * 4;
  const std::uint64_t stride = ((width * bit_count + 31) / 32) * 4;
  if (dib.size() < offset || (dib.size() - offset) / stride < height) {
    return fail("The bitmap on the clipboard is truncated");
  }
  RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  image.pixels.resize(*byte_count);
  bool any_alpha = false;
  const std::size_t step = bit_count / 8U;
  for (std::uint64_t row = 0; row < height; ++row) {
    const std::uint64_t source_row = top_down ? row : height - 1 - row;
    const auto* source = reinterpret_cast<const unsigned char*>(dib.data() + offset + source_row * stride);
    std::uint8_t* target = image.pixels.data() + row * width * 4;
    for (std::uint64_t x = 0; x < width; ++x, source += step, target += 4) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
      target[3] = step == 4 ? source[3] : 255;
      any_alpha = any_alpha || target[3] != 0;
    }
  }
  if (!any_alpha) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  }
  return image;
}

Result<std::string> rgba_to_dibv5(const RgbaImage& image) {
  const auto byte_count = rgba_byte_count(image.width, image.height);
  if (!byte_count || image.width == 0 || image.height == 0 || image.pixels.size() != *byte_count ||
      image.width > 0x7FFFFFFFU || image.height > 0x7FFFFFFFU) {
    return fail("The image cannot be put on the clipboard");
  }
  std::string dib(kV5HeaderSize + *byte_count, '\0');
  write_u32(dib, 0, kV5HeaderSize);
  write_u32(dib, 4, image.width);
  write_u32(dib, 8, image.height);
  write_u16(dib, 12, 1);
  write_u16(dib, 14, 32);
  write_u32(dib, 16, kCompressionBitfields);
  write_u32(dib, 20, static_cast<std::uint32_t>(*byte_count));
  write_u32(dib, 40, kRedMask);
  write_u32(dib, 44, kGreenMask);
  write_u32(dib, 48, kBlueMask);
  write_u32(dib, 52, kAlphaMask);
  write_u32(dib, 56, kColourSpaceSrgb);
  write_u32(dib, 108, kIntentImages);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (std::size_t row = 0; row < image.height; ++row) {
    const std::uint8_t* source = image.pixels.data() + (image.height - 1 - row) * stride;
    auto* target = reinterpret_cast<unsigned char*>(dib.data() + kV5HeaderSize + row * stride);
    for (std::size_t x = 0; x < image.width; ++x, source += 4, target += 4) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
      target[3] = source[3];
    }
  }
  return dib;
}

}  // namespace velutrin::platform
