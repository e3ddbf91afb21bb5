/*
 * Turns an RGBA image held in memory into JPEG bytes held in a string. encode_jpeg checks the size
 * against the pixel buffer, then lets stb_image_write push its output through append into the
 * string that becomes the result.
 */
#include "screenshot/jpeg_encoding.h"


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
#define STBIW_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/png_codec.h"

namespace velutrin::screenshot {
namespace {

// The encoder hands over its output in pieces and in order, so each piece goes at the end. The
// context is the std::string passed beside this function.
void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

Result<std::string> encode_jpeg(const platform::RgbaImage& image, int quality) {
  const auto bytes = platform::rgba_byte_count(image.width, image.height, UINT64_MAX / 4);
  // The encoder is given no buffer length: a pixel buffer shorter than width and height claim
  // would be read past its end.
  if (image.width == 0 || image.height == 0 || !bytes || image.pixels.size() != *bytes) {
    return fail("Invalid screenshot dimensions");
  }
  // A JPEG frame stores its size in 16 bits.
  if (image.width > 65535 || image.height > 65535) return fail("Image is too large for JPEG");
  // The encoder reads four components and writes the first three: no RGB
  // copy of a desktop-sized image is needed.
  std::string jpeg;
  // A starting capacity, not a limit: 3840 x 2160 pixels take 33,177,600 bytes, so 2,073,600 are
  // reserved, and a larger JPEG makes the string grow.
  jpeg.reserve(*bytes / 16);
  const int written = stbi_write_jpg_to_func(append, &jpeg, static_cast<int>(image.width),
                                             static_cast<int>(image.height), 4, image.pixels.data(), quality);
  if (written == 0) return fail("JPEG encoding failed");
  return jpeg;
}

}  // namespace velutrin::screenshot
