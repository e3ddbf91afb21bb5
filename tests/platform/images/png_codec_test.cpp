#include "platform/png_codec.h"
#include "platform/png_image_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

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

// `raw` followed by `extra_zeros` zero bytes, compressed in slices so a
// large tail costs no memory here: a zlib stream, or bare deflate.
std::string compressed(const std::string& raw, std::size_t extra_zeros, PngDataWrapping wrapping) {
  z_stream z{};
  const int window_bits = wrapping == PngDataWrapping::zlib ? MAX_WBITS : -MAX_WBITS;
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string packed;
  std::string out(64 * 1024, '\0');
  const std::string zeros(1024 * 1024, '\0');
  const auto pump = [&](std::string_view input, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      packed.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  pump(raw, Z_NO_FLUSH);
  for (std::size_t left = extra_zeros; left > 0;) {
    const std::size_t part = std::min(left, zeros.size());
    pump(std::string_view(zeros).substr(0, part), Z_NO_FLUSH);
    left -= part;
  }
  pump({}, Z_FINISH);
  deflateEnd(&z);
  return packed;
}

// A PNG of the given header whose image data (compressed) is `data`, after
// the CgBI chunk of a phone's PNG when `wrapping` says bare deflate.
std::string png_around_image_data(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                                  bool interlaced, const std::string& data, PngDataWrapping wrapping) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  if (wrapping == PngDataWrapping::bare_deflate) put_chunk(png, "CgBI", std::string("\x50\x00\x20\x06", 4), 4);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += static_cast<char>(depth);
  header += static_cast<char>(colour);
  header += std::string("\x00\x00", 2);
  header += static_cast<char>(interlaced ? 1 : 0);
  put_chunk(png, "IHDR", header, 13);
  if (colour == 3) put_chunk(png, "PLTE", std::string(3 * 16, '\x40'), 48);
  // Split in two chunks, as encoders do for large images.
  const std::size_t half = data.size() / 2;
  put_chunk(png, "IDAT", data.substr(0, half), static_cast<std::uint32_t>(half));
  put_chunk(png, "IDAT", data.substr(half), static_cast<std::uint32_t>(data.size() - half));
  put_chunk(png, "IEND", "", 0);
  return png;
}

// The decoder reads a few bytes past the last block before it takes that
// block's end: a zlib stream has its checksum there, bare deflate gets four
// bytes in its place.
constexpr std::string_view kAfterBareDeflate{"\0\0\0\0", 4};

// A PNG of the given header whose image data is `raw` (filter bytes and
// packed rows) followed by `extra_zeros` zero bytes.
std::string png_with_image_data(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                                bool interlaced, const std::string& raw, std::size_t extra_zeros = 0,
                                PngDataWrapping wrapping = PngDataWrapping::zlib) {
  std::string data = compressed(raw, extra_zeros, wrapping);
  if (wrapping == PngDataWrapping::bare_deflate) data += kAfterBareDeflate;
  return png_around_image_data(width, height, depth, colour, interlaced, data, wrapping);
}

// A single pixel whose image data unpacks to 64 MiB: a few kilobytes that
// the decoder would unpack whole before it looked at the one row it needs.
// Refused before that; images whose data is what their size needs (every
// colour type, interlaced or not, a few stray bytes past the end) decode.
TEST(PngCodec, ImageDataThatUnpacksBeyondTheDeclaredSizeIsRefused) {
  const std::string bomb = png_with_image_data(1, 1, 8, 6, false, std::string(5, '\0'), 64U * 1024U * 1024U);
  EXPECT_LT(bomb.size(), 128U * 1024U);
  const auto refused = decode_png(bomb);
  ASSERT_FALSE(refused) << "a " << bomb.size() << "-byte file decoded as a " << refused->width << "x"
                        << refused->height << " image";
  EXPECT_EQ(refused.error(), "The PNG image's data does not fit its size");

  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::uint8_t depth, colour;
    bool interlaced;
    std::size_t raw_bytes;
    std::size_t extra_zeros;
  };
  const Case cases[] = {
      {"RGBA 8-bit", 37, 5, 8, 6, false, 5 * (1 + 37 * 4), 0},
      // Counted by hand, pass by pass: rows × (filter byte + packed row).
      {"grey 1-bit interlaced", 13, 5, 1, 0, true, 1 * 2 + 1 * 2 + 1 * 2 + 2 * 2 + 1 * 2 + 3 * 2 + 2 * 3, 0},
      {"RGB 16-bit interlaced", 3, 7, 16, 2, true, 1 * 7 + 0 + 1 * 7 + 2 * 7 + 2 * 13 + 4 * 7 + 3 * 19, 0},
      {"palette 4-bit", 9, 2, 4, 3, false, 2 * (1 + 5), 0},
      {"grey and alpha, one pixel, interlaced", 1, 1, 8, 4, true, 1 + 2, 0},
  };
  for (const auto& c : cases) {
    const PngHeader header{
        .width = c.width, .height = c.height, .bit_depth = c.depth, .colour_type = c.colour, .interlaced = c.interlaced};
    EXPECT_EQ(png_unpacked_size(header), c.raw_bytes) << c.what;
    const std::string png =
        png_with_image_data(c.width, c.height, c.depth, c.colour, c.interlaced, std::string(c.raw_bytes, '\0'),
                            c.extra_zeros);
    const auto image = decode_png(png);
    ASSERT_TRUE(image) << c.what << ": " << image.error();
    EXPECT_EQ(image->width, c.width) << c.what;
    EXPECT_EQ(image->height, c.height) << c.what;
  }
  const auto padded = decode_png(png_with_image_data(4, 4, 8, 6, false, std::string(4 * (1 + 16), '\0'), 4096));
  EXPECT_TRUE(padded) << "a few zero bytes past the last row: " << padded.error();
  EXPECT_EQ(png_unpacked_size(PngHeader{.width = 4, .height = 4, .bit_depth = 3, .colour_type = 6}), std::nullopt)
      << "a depth the colour type does not allow";
}

// A file with a CgBI chunk has its image data read as bare deflate. These
// bytes, read so, are a stored block of 256 bytes and then 64 MiB of zeros;
// read past two zlib header bytes they are one final stored block that ends
// within what a single pixel may unpack to. Measured as the decoder reads
// them, they are refused; a phone's PNG whose data fits its size decodes.
TEST(PngCodec, CgbiImageDataIsMeasuredAsTheDecoderReadsIt) {
  std::string data("\x00"      // a stored block, not the last
                   "\x00\x01"  // of 256 bytes (past two bytes: the last block, stored)
                   "\xff\xfe",  // (past two bytes: of 65,279 bytes)
                   5);
  std::string stored(256, '\0');
  stored[1] = '\x01';  // (past two bytes: the check of that length)
  data += stored;
  data += compressed("", 64U * 1024U * 1024U, PngDataWrapping::bare_deflate);
  data += kAfterBareDeflate;
  const std::string bomb = png_around_image_data(1, 1, 8, 6, false, data, PngDataWrapping::bare_deflate);
  EXPECT_LT(bomb.size(), 128U * 1024U);
  const auto refused = decode_png(bomb);
  ASSERT_FALSE(refused) << "a " << bomb.size() << "-byte file decoded as a " << refused->width << "x"
                        << refused->height << " image";
  EXPECT_EQ(refused.error(), "The PNG image's data does not fit its size");

  const std::vector<std::string_view> parts{std::string_view(data)};
  EXPECT_FALSE(png_data_unpacks_within(parts, PngDataWrapping::bare_deflate, 1024 * 1024));
  EXPECT_TRUE(png_data_unpacks_within(parts, PngDataWrapping::zlib, 1024 * 1024)) << "the other stream";

  const std::string raw(3 * (1 + 2 * 4), '\0');
  const auto phone = decode_png(png_with_image_data(2, 3, 8, 6, false, raw, 0, PngDataWrapping::bare_deflate));
  ASSERT_TRUE(phone) << phone.error();
  EXPECT_EQ(phone->width, 2U);
  EXPECT_EQ(phone->height, 3U);
}

// PNG allows widths and heights up to 2^31 - 1: their rows can add up to
// more bytes than 64 bits count, which is nothing rather than a wrapped size.
TEST(PngCodec, UnpackedSizeOfTheLargestHeadersIsCheckedForOverflow) {
  constexpr std::uint32_t kLargest = 0x7FFFFFFFU;
  const PngHeader widest_rgba16{.width = kLargest, .height = kLargest, .bit_depth = 16, .colour_type = 6};
  EXPECT_EQ(png_unpacked_size(widest_rgba16), std::nullopt);
  EXPECT_EQ(png_unpacked_size(PngHeader{.width = kLargest,
                                        .height = kLargest,
                                        .bit_depth = 16,
                                        .colour_type = 6,
                                        .interlaced = true}),
            std::nullopt);
  // Rows of 2^28 + 1 bytes, 2^31 - 1 of them: fits.
  const PngHeader widest_bits{.width = kLargest, .height = kLargest, .bit_depth = 1, .colour_type = 0};
  EXPECT_EQ(png_unpacked_size(widest_bits), std::uint64_t{kLargest} * ((1U << 28) + 1));
  EXPECT_EQ(png_unpacked_size(PngHeader{.width = 0x80000000U, .height = 1, .bit_depth = 8, .colour_type = 0}),
            std::nullopt)
      << "wider than PNG allows";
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
