// PNG files (clipboard images, the history's image files): what decodes fits
// the pixel budget, is written again and decodes to the same pixels, and no
// file makes the decoder take more memory than an image of the budget needs,
// whatever its image data unpacks to.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/png_codec.h"

namespace {

// Bytes the process holds on the heap, and the most it held since the last
// reset; kept by the sanitizer's allocation hooks (libFuzzer runs the input
// on one thread).
std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;

void on_allocation(const volatile void* /*pointer*/, std::size_t size) {
  live_bytes += size;
  peak_bytes = std::max(peak_bytes, live_bytes);
}

void on_release(const volatile void* pointer) {
  const std::size_t size = __sanitizer_get_allocated_size(const_cast<const void*>(pointer));
  live_bytes -= std::min(size, live_bytes);
}

const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release) != 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  fuzz::check(hooks_installed, "the allocation hooks are installed");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A budget that a fuzzer's small inputs reach, so the refusal is searched too.
  constexpr std::uint64_t kMaxPixels = 1U << 16U;
  // What decoding an image of the budget may hold at once: the file's chunks
  // twice over, the unpacked rows (up to 8 bytes a pixel and a little slack,
  // twice while the decoder grows its buffer), the decoded pixels at up to
  // 16 bits and their 8-bit RGBA copies.
  const std::size_t budget = 4 * size + 48 * kMaxPixels + (1U << 20U);
  peak_bytes = live_bytes;
  const std::size_t before = live_bytes;
  const auto image = platform::decode_png(bytes, kMaxPixels);
  fuzz::check(peak_bytes - before <= budget, "decoding holds no more memory than an image of the budget needs");
  if (!image) return 0;
  fuzz::check(std::uint64_t{image->width} * image->height <= kMaxPixels, "a decoded image fits the budget");
  fuzz::check(image->pixels.size() == std::size_t{image->width} * image->height * 4, "the pixels fill the image");
  const auto png = platform::encode_png(*image);
  fuzz::check(png.has_value(), "a decoded image can be written");
  const auto again = platform::decode_png(*png, kMaxPixels);
  fuzz::check(again.has_value() && *again == *image, "a written image decodes to the same pixels");
  return 0;
}
