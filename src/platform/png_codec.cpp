#include "platform/png_codec.h"

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/png_image_data.h"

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
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STBIW_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#include <turbojpeg.h>

namespace velutrin::platform {

std::optional<std::uint64_t> rgba_byte_count(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels) {
  if (width != 0 && height > max_pixels / width) return std::nullopt;
  const std::uint64_t pixels = width * height;
  if (pixels > max_pixels || pixels > UINT64_MAX / 4) return std::nullopt;
  return pixels * 4;
}

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
// length, type, CRC
constexpr std::size_t kChunkOverhead = 12;
constexpr std::uint32_t kHeaderLength = 13;

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The decoder believes a chunk's declared length before it looks at what is
// there: a 90-byte file that declares a gigabyte of image data makes it
// reserve that much, and an empty first IDAT has it copy from a buffer it
// never made. Walking the chunks first refuses any length the bytes do not
// hold and any file without its end chunk; empty IDATs carry nothing, so they
// are left out of the bytes the decoder reads (a copy only when there are
// any). Nothing when the chunks do not add up.
struct CheckedChunks {
  std::string kept;  // what the decoder reads
  std::optional<PngHeader> header;
  std::vector<std::string_view> image_data;  // the IDAT contents, in order, inside the input
  // A CgBI chunk anywhere before the end has the decoder read the image data
  // as bare deflate.
  PngDataWrapping wrapping = PngDataWrapping::zlib;
};

std::optional<CheckedChunks> checked_png_chunks(std::string_view bytes) {
  if (!bytes.starts_with(kPngSignature)) return std::nullopt;
  CheckedChunks chunks{
      .kept = std::string(kPngSignature), .header = std::nullopt, .image_data = {}, .wrapping = PngDataWrapping::zlib};
  std::size_t at = kPngSignature.size();
  while (bytes.size() - at >= kChunkOverhead) {
    const std::uint32_t length = read_be32(bytes, at);
    if (length > bytes.size() - at - kChunkOverhead) return std::nullopt;
    const std::string_view type = bytes.substr(at + 4, 4);
    const std::string_view data = bytes.substr(at + 8, length);
    const std::size_t size = kChunkOverhead + length;
    if (type == "IHDR" && !chunks.header) {
      if (length != kHeaderLength) return std::nullopt;
      chunks.header = PngHeader{.width = read_be32(data, 0),
                                .height = read_be32(data, 4),
                                .bit_depth = static_cast<std::uint8_t>(data[8]),
                                .colour_type = static_cast<std::uint8_t>(data[9]),
                                .interlaced = data[12] != 0};
    }
    if (type == "CgBI") chunks.wrapping = PngDataWrapping::bare_deflate;
    if (type == "IDAT" && length > 0) chunks.image_data.push_back(data);
    if (!(type == "IDAT" && length == 0)) chunks.kept.append(bytes.substr(at, size));
    at += size;
    if (type == "IEND") return chunks;
  }
  return std::nullopt;
}

// Image data may unpack to a little more than the declared size needs:
// files in the wild carry a few zero bytes past the last row, which the
// decoder ignores.
constexpr std::uint64_t kUnpackedSlackBytes = 64 * 1024;

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

Result<std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return fail("The image is empty");
  const auto bytes = rgba_byte_count(image.width, image.height);
  if (!bytes) return fail("The image is too large");
  if (image.pixels.size() != *bytes) return fail("The image's pixels do not match its size");
  if (image.width > INT_MAX / 4 || image.height > INT_MAX) return fail("The image is too large");
  std::string out;
  const int width = static_cast<int>(image.width);
  const int written = stbi_write_png_to_func(append_bytes, &out, width, static_cast<int>(image.height), 4,
                                             image.pixels.data(), width * 4);
  if (written == 0) return fail("The image could not be encoded as PNG");
  return out;
}

Result<RgbaImage> decode_png(std::string_view bytes, std::uint64_t max_pixels) {
  if (bytes.size() > INT_MAX) return fail("The PNG file is too large");
  const std::optional<CheckedChunks> chunks = checked_png_chunks(bytes);
  if (!chunks || !chunks->header) return fail("The data is not a PNG image");
  const auto* data = reinterpret_cast<const stbi_uc*>(chunks->kept.data());
  const int length = static_cast<int>(chunks->kept.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0 || width <= 0 || height <= 0) {
    return fail("The data is not a PNG image");
  }
  const auto byte_count =
      rgba_byte_count(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), max_pixels);
  if (!byte_count) return fail("The image is too large");
  // The decoder unpacks all the image data there is before it looks at the
  // rows: a few megabytes that unpack far beyond the declared size are
  // refused here, before it does.
  const auto unpacked = png_unpacked_size(*chunks->header);
  if (!unpacked) return fail("The data is not a PNG image");
  if (!png_data_unpacks_within(chunks->image_data, chunks->wrapping, *unpacked + kUnpackedSlackBytes)) {
    return fail("The PNG image's data does not fit its size");
  }
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data, length, &width, &height, &channels, 4), stbi_image_free);
  if (!pixels) return fail("The PNG image could not be decoded");
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.assign(pixels.get(), pixels.get() + *byte_count);
  return image;
}

Result<std::string> encode_jpeg(const RgbaImage& image, int quality) {
  if (image.width == 0 || image.height == 0) return fail("The image is empty");
  const auto bytes = rgba_byte_count(image.width, image.height, UINT64_MAX / 4);
  if (!bytes || image.pixels.size() != *bytes) return fail("The image's pixels do not match its size");
  // A JPEG frame stores its size in 16 bits.
  if (image.width > 65535 || image.height > 65535) return fail("The image is too large for JPEG");
  // TurboJPEG reads the RGBA rows as they are (no RGB copy of a
  // desktop-sized image) and its SIMD code keeps a 4K desktop well inside
  // the time a region capture may take to show its overlay.
  const std::unique_ptr<void, int (*)(tjhandle)> compressor(tjInitCompress(), tjDestroy);
  if (!compressor) return fail("JPEG encoding failed");
  unsigned char* encoded = nullptr;
  unsigned long encoded_size = 0;
  const int status = tjCompress2(compressor.get(), image.pixels.data(), static_cast<int>(image.width), 0,
                                 static_cast<int>(image.height), TJPF_RGBA, &encoded, &encoded_size, TJSAMP_420,
                                 quality, 0);
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(encoded, tjFree);
  if (status != 0 || encoded == nullptr) return fail("JPEG encoding failed");
  std::string out(reinterpret_cast<const char*>(encoded), encoded_size);
  return out;
}

}  // namespace velutrin::platform
