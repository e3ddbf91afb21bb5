// Bitmaps another program put on the Windows clipboard (CF_DIB, CF_DIBV5):
// what decodes fills its size, is written again and decodes to the same
// pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/dib_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view dib(reinterpret_cast<const char*>(data), size);
  const auto image = platform::dib_to_rgba(dib);
  if (!image) return 0;
  fuzz::check(image->pixels.size() == std::size_t{image->width} * image->height * 4, "the pixels fill the image");
  const auto written = platform::rgba_to_dibv5(*image);
  fuzz::check(written.has_value(), "a decoded image can be written");
  const auto again = platform::dib_to_rgba(*written);
  fuzz::check(again.has_value() && *again == *image, "a written bitmap decodes to the same pixels");
  return 0;
}
