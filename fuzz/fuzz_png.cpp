// PNG files (clipboard images, the history's image files): what decodes fits
// the pixel budget, is written again and decodes to the same pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A budget that a fuzzer's small inputs reach, so the refusal is searched too.
  constexpr std::uint64_t kMaxPixels = 1U << 16U;
  const auto image = platform::decode_png(bytes, kMaxPixels);
  if (!image) return 0;
  fuzz::check(std::uint64_t{image->width} * image->height <= kMaxPixels, "a decoded image fits the budget");
  fuzz::check(image->pixels.size() == std::size_t{image->width} * image->height * 4, "the pixels fill the image");
  const auto png = platform::encode_png(*image);
  fuzz::check(png.has_value(), "a decoded image can be written");
  const auto again = platform::decode_png(*png, kMaxPixels);
  fuzz::check(again.has_value() && *again == *image, "a written image decodes to the same pixels");
  return 0;
}
