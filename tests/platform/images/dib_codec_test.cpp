// The clipboard's packed bitmaps, as other programs write them.
#include "platform/dib_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velutrin::platform {
namespace {

RgbaImage test_image() {
  RgbaImage image{3, 2, {}};
  for (std::uint8_t i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 10 + 5));
  return image;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
}

// A BITMAPINFOHEADER of `width` × `height` (negative: top-down) at `bits`.
std::string info_header(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  std::string dib;
  put_u32(dib, 40);
  put_u32(dib, static_cast<std::uint32_t>(width));
  put_u32(dib, static_cast<std::uint32_t>(height));
  put_u32(dib, 1U | (std::uint32_t{bits} << 16));
  for (int i = 0; i < 6; ++i) put_u32(dib, 0);
  return dib;
}

TEST(DibCodec, RoundTripsAndRefusesBadHeaders) {
  const auto dib = rgba_to_dibv5(test_image());
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib_to_rgba(*dib).value(), test_image());
  EXPECT_FALSE(dib_to_rgba(dib->substr(0, dib->size() - 1)));
  EXPECT_FALSE(dib_to_rgba("short"));
  EXPECT_FALSE(dib_to_rgba(info_header(0, 1, 32) + std::string(4, '\0')));
  EXPECT_FALSE(dib_to_rgba(info_header(1, 1, 8) + std::string(4, '\0')));
  EXPECT_EQ(dib_to_rgba(info_header(100000, 100000, 32)).error(), "The image is too large");
}

TEST(DibCodec, ReadsTwentyFourBitRowsBottomUpAndTopDown) {
  // Two rows of one pixel, each padded to four bytes: blue, green, red.
  const std::string rows = std::string("\x01\x02\x03\x00", 4) + std::string("\x04\x05\x06\x00", 4);
  const auto bottom_up = dib_to_rgba(info_header(1, 2, 24) + rows);
  ASSERT_TRUE(bottom_up) << bottom_up.error();
  EXPECT_EQ(bottom_up->pixels, (std::vector<std::uint8_t>{6, 5, 4, 255, 3, 2, 1, 255}));
  const auto top_down = dib_to_rgba(info_header(1, -2, 24) + rows);
  ASSERT_TRUE(top_down) << top_down.error();
  EXPECT_EQ(top_down->pixels, (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

}  // namespace
}  // namespace velutrin::platform
