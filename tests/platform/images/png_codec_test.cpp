#include "platform/png_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velutrin::platform {
namespace {

RgbaImage gradient(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      image.pixels.push_back(static_cast<std::uint8_t>(x * 7));
      image.pixels.push_back(static_cast<std::uint8_t>(y * 11));
      image.pixels.push_back(static_cast<std::uint8_t>(x + y));
      image.pixels.push_back(static_cast<std::uint8_t>(255 - x));
    }
  }
  return image;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFU));
}

// A PNG that is nothing but its header, declaring the given size.
std::string header_only_png(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_u32(png, 13);
  png += "IHDR";
  put_u32(png, width);
  put_u32(png, height);
  png += std::string("\x08\x06\x00\x00\x00", 5);
  put_u32(png, 0);
  return png;
}

TEST(PngCodec, RoundTripKeepsEveryPixelAndAlpha) {
  const RgbaImage image = gradient(37, 5);
  const auto png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->substr(1, 3), "PNG");
  const auto back = decode_png(*png);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, image);
}

TEST(PngCodec, RefusesBadImagesAndDeclaredSizesOverTheBudget) {
  EXPECT_FALSE(encode_png(RgbaImage{0, 0, {}}));
  EXPECT_FALSE(encode_png(RgbaImage{2, 2, std::vector<std::uint8_t>(15)}));
  EXPECT_FALSE(decode_png("not a png"));
  // A few bytes that claim 65,535 × 65,535 pixels (17 GB of RGBA) are
  // refused before any pixel memory is taken.
  EXPECT_FALSE(decode_png(header_only_png(65535, 65535)));
  const auto bomb = decode_png(header_only_png(16000, 16000));
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error(), "The image is too large");
  EXPECT_FALSE(decode_png(*encode_png(gradient(10, 10)), 99));
}

TEST(PngCodec, ByteCountIsCheckedForOverflow) {
  EXPECT_EQ(rgba_byte_count(2, 3), 24U);
  EXPECT_EQ(rgba_byte_count(3840, 2160), 3840U * 2160U * 4U);
  EXPECT_EQ(rgba_byte_count(0xFFFFFFFFULL, 0xFFFFFFFFULL, UINT64_MAX), std::nullopt);
  EXPECT_EQ(rgba_byte_count(7681, 4320), std::nullopt);
}

}  // namespace
}  // namespace velutrin::platform
