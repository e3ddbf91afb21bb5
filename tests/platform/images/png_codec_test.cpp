#include "platform/png_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
// A second, independent JPEG decoder checks what the encoder wrote.
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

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

void put_chunk(std::string& png, std::string_view type, std::string_view data, std::uint32_t declared_length) {
  put_u32(png, declared_length);
  png += type;
  png += data;
  put_u32(png, 0);  // CRC: not checked by the decoder
}

// A PNG that is nothing but its header, declaring the given size, and its end.
std::string header_only_png(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  put_chunk(png, "IHDR", header, 13);
  put_chunk(png, "IEND", "", 0);
  return png;
}

// `png` with a chunk put in right after its header chunk.
std::string with_chunk_after_header(const std::string& png, std::string_view type, std::string_view data,
                                    std::uint32_t declared_length) {
  constexpr std::size_t kAfterHeader = 8 + 12 + 13;
  std::string chunk;
  put_chunk(chunk, type, data, declared_length);
  return png.substr(0, kAfterHeader) + chunk + png.substr(kAfterHeader);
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

TEST(PngCodec, ChunkLengthsAreCheckedAgainstTheBytesThere) {
  const std::string png = *encode_png(gradient(6, 4));
  // A few bytes that declare a gigabyte of image data: refused before the
  // decoder reserves memory for the claim.
  const auto claim = decode_png(with_chunk_after_header(png, "IDAT", "xy", 0x3FFFFFF0U));
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error(), "The data is not a PNG image");
  // Cut short, or with no end chunk.
  EXPECT_FALSE(decode_png(png.substr(0, png.size() - 20)));
  EXPECT_FALSE(decode_png(png.substr(0, png.size() - 12)));
  // An empty image-data chunk before the real one carries nothing: the image
  // is the same.
  const auto with_empty = decode_png(with_chunk_after_header(png, "IDAT", "", 0));
  ASSERT_TRUE(with_empty) << with_empty.error();
  EXPECT_EQ(*with_empty, gradient(6, 4));
}

TEST(PngCodec, ByteCountIsCheckedForOverflow) {
  EXPECT_EQ(rgba_byte_count(2, 3), 24U);
  EXPECT_EQ(rgba_byte_count(3840, 2160), 3840U * 2160U * 4U);
  EXPECT_EQ(rgba_byte_count(0xFFFFFFFFULL, 0xFFFFFFFFULL, UINT64_MAX), std::nullopt);
  EXPECT_EQ(rgba_byte_count(7681, 4320), std::nullopt);
}

// Blocks of flat colour over a smooth gradient: what a desktop looks like.
RgbaImage desktop_like(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, {}};
  image.pixels.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool red_block = x >= 16 && x < 80 && y >= 16 && y < 48;
      image.pixels.push_back(red_block ? 220 : static_cast<std::uint8_t>(x * 255 / width));
      image.pixels.push_back(red_block ? 30 : static_cast<std::uint8_t>(y * 255 / height));
      image.pixels.push_back(red_block ? 40 : 128);
      image.pixels.push_back(static_cast<std::uint8_t>(x % 2 == 0 ? 255 : 0));  // alpha must not leak in
    }
  }
  return image;
}

TEST(JpegEncoder, DecodesToTheImageColoursWithAlphaDropped) {
  const auto image = desktop_like(160, 96);
  const auto jpeg = encode_jpeg(image, 72);
  ASSERT_TRUE(jpeg) << jpeg.error();
  int width = 0;
  int height = 0;
  int components = 0;
  const std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(jpeg->data()), static_cast<int>(jpeg->size()), &width,
                            &height, &components, 3),
      stbi_image_free);
  ASSERT_TRUE(decoded) << stbi_failure_reason();
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 96);
  EXPECT_EQ(components, 3);
  long total_error = 0;
  for (std::size_t pixel = 0; pixel < std::size_t{160} * 96; ++pixel) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      total_error += std::abs(int{decoded.get()[pixel * 3 + channel]} - int{image.pixels[pixel * 4 + channel]});
    }
  }
  EXPECT_LT(static_cast<double>(total_error) / (160.0 * 96 * 3), 4.0);
  // The middle of the flat block keeps its colour.
  const std::size_t middle = (32U * 160 + 48) * 3;
  EXPECT_NEAR(decoded.get()[middle], 220, 6);
  EXPECT_NEAR(decoded.get()[middle + 1], 30, 6);
  EXPECT_NEAR(decoded.get()[middle + 2], 40, 6);
}

TEST(JpegEncoder, RefusesImagesItCannotWrite) {
  struct Case {
    const char* what;
    RgbaImage image;
    const char* error;
  };
  RgbaImage short_pixels = desktop_like(8, 8);
  short_pixels.pixels.pop_back();
  const Case cases[] = {
      {"empty", RgbaImage{0, 0, {}}, "The image is empty"},
      {"pixels short of the size", short_pixels, "The image's pixels do not match its size"},
      {"wider than a frame can say", RgbaImage{70000, 1, std::vector<std::uint8_t>(280000, 0)},
       "The image is too large for JPEG"},
  };
  for (const auto& c : cases) {
    const auto jpeg = encode_jpeg(c.image, 72);
    ASSERT_FALSE(jpeg) << c.what;
    EXPECT_EQ(jpeg.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace velutrin::platform
