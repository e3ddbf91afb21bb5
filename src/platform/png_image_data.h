// A PNG's image data measured before the decoder unpacks it. The file's
// header declares the image's size, and the pixel budget bounds that; but the
// compressed data may unpack to far more than that size needs (a few
// megabytes of it to gigabytes), and the decoder keeps unpacking as long as
// there is data. What the declared size needs is known from the header, so
// the data is unpacked once in small slices, keeping nothing, and refused as
// soon as it passes that.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velutrin::platform {

// What the header (IHDR) declares about the pixels.
struct PngHeader {
  std::uint32_t width{0};
  std::uint32_t height{0};
  std::uint8_t bit_depth{0};
  std::uint8_t colour_type{0};
  bool interlaced{false};
};

// The bytes the image data unpacks to for `header`: every row of every pass
// (seven when interlaced) with its filter byte. Nothing for a bit depth the
// colour type does not allow, or on overflow.
[[nodiscard]] std::optional<std::uint64_t> png_unpacked_size(const PngHeader& header);

// How the image data is wrapped. The decoder reads a zlib stream (two
// header bytes, then deflate) unless the file carries a CgBI chunk, the form
// some phones write: then it reads bare deflate from the first byte. The
// same bytes read the other way are another stream altogether, so the
// measure must take them as the decoder will.
enum class PngDataWrapping { zlib, bare_deflate };

// Whether the stream made of `parts` (the image data chunks in order)
// unpacks to at most `limit` bytes, unpacking no more than `limit` plus one
// slice to find out. False also for data that is not a deflate stream the
// decoder could read; a stream that ends early is measured as far as it goes.
[[nodiscard]] bool png_data_unpacks_within(std::span<const std::string_view> parts, PngDataWrapping wrapping,
                                           std::uint64_t limit);

}  // namespace velutrin::platform
