#include "platform/png_image_data.h"

#include <array>
#include <climits>
#include <memory>

#include <zlib.h>

namespace velutrin::platform {
namespace {

// Samples per pixel of each colour type; 0 for a type PNG does not define.
unsigned samples_per_pixel(std::uint8_t colour_type) {
  switch (colour_type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey, alpha
    case 6: return 4;  // RGBA
    default: return 0;
  }
}

bool depth_allowed(std::uint8_t colour_type, std::uint8_t depth) {
  switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return std::nullopt;
  return a * b;
}

std::optional<std::uint64_t> checked_sum(std::uint64_t a, std::uint64_t b) {
  if (b > UINT64_MAX - a) return std::nullopt;
  return a + b;
}

// Rows × (filter byte + packed row) of one image, or one interlace pass;
// nothing when that does not fit 64 bits.
std::optional<std::uint64_t> rows_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t bits_per_pixel) {
  if (width == 0 || height == 0) return 0;
  const auto row_bits = checked_product(width, bits_per_pixel);
  if (!row_bits) return std::nullopt;
  return checked_product(height, 1 + (*row_bits + 7) / 8);
}

struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
// Adam7: where each pass starts and how far apart its pixels are.
constexpr std::array<Pass, 7> kAdam7{{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

std::uint64_t pass_extent(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (std::uint64_t{size} - start + step - 1) / step : 0;
}

// Raw deflate: the two header bytes of a zlib stream are read by hand and
// its closing checksum is not checked, as the decoder does not check it
// either, so an image the decoder reads is not refused here for it.
struct InflateStream {
  z_stream stream{};
  bool open = false;
  InflateStream() { open = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~InflateStream() {
    if (open) inflateEnd(&stream);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
};

constexpr std::size_t kZlibHeaderBytes = 2;
constexpr std::size_t kSliceBytes = 64 * 1024;

}  // namespace

std::optional<std::uint64_t> png_unpacked_size(const PngHeader& header) {
  if (!depth_allowed(header.colour_type, header.bit_depth)) return std::nullopt;
  // PNG allows widths and heights up to 2^31 - 1. At 64 bits per pixel a
  // row of the widest image is 2^34 bytes, and that many rows need more
  // than 64 bits: every product and sum is checked.
  if (header.width > INT32_MAX || header.height > INT32_MAX) return std::nullopt;
  const std::uint64_t bits = std::uint64_t{samples_per_pixel(header.colour_type)} * header.bit_depth;
  if (!header.interlaced) return rows_bytes(header.width, header.height, bits);
  std::optional<std::uint64_t> total = 0;
  for (const Pass& pass : kAdam7) {
    const auto pass_bytes =
        rows_bytes(pass_extent(header.width, pass.x0, pass.dx), pass_extent(header.height, pass.y0, pass.dy), bits);
    if (!pass_bytes) return std::nullopt;
    total = checked_sum(*total, *pass_bytes);
    if (!total) return std::nullopt;
  }
  return total;
}

bool png_data_unpacks_within(std::span<const std::string_view> parts, PngDataWrapping wrapping, std::uint64_t limit) {
  InflateStream inflater;
  if (!inflater.open) return false;
  z_stream& z = inflater.stream;
  const auto slice = std::make_unique<Bytef[]>(kSliceBytes);
  std::uint64_t unpacked = 0;
  std::size_t header_left = wrapping == PngDataWrapping::zlib ? kZlibHeaderBytes : 0;
  unsigned char flags = 0;
  for (std::string_view part : parts) {
    while (header_left > 0 && !part.empty()) {
      flags = static_cast<unsigned char>(part.front());  // the second byte is the one that counts
      part.remove_prefix(1);
      --header_left;
      // A preset dictionary is something the decoder refuses as well.
      if (header_left == 0 && (flags & 0x20U) != 0) return false;
    }
    // Chunk lengths are below 2^31, so one chunk fits zlib's counter.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    z.avail_in = static_cast<uInt>(part.size());
    while (z.avail_in > 0) {
      z.next_out = slice.get();
      z.avail_out = kSliceBytes;
      const int status = inflate(&z, Z_NO_FLUSH);
      unpacked += kSliceBytes - z.avail_out;
      if (unpacked > limit) return false;
      if (status == Z_STREAM_END) return true;
      if (status != Z_OK) return false;
    }
  }
  // All input taken: what zlib still holds back comes out here. A stream
  // that ends early has been measured all the same; the decoder judges it.
  for (;;) {
    z.next_out = slice.get();
    z.avail_out = kSliceBytes;
    const int status = inflate(&z, Z_NO_FLUSH);
    unpacked += kSliceBytes - z.avail_out;
    if (unpacked > limit) return false;
    if (status == Z_STREAM_END || z.avail_out == kSliceBytes) return true;
    if (status != Z_OK) return false;
  }
}

}  // namespace velutrin::platform
