// A picture that costs to encode what a photo costs: a smooth gradient with
// a few bits of noise in every channel, so PNG's filters find little to
// shorten (about half the raw size, as camera pictures compress). The same
// arguments give the same pixels, so a test knows what the owner holds.
#pragma once

#include <cstdint>
#include <vector>

namespace velutrin::test_support {

// Rows from the top, three bytes a pixel (red, green, blue), no padding.
inline std::vector<std::uint8_t> noisy_picture_rgb(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
  std::uint32_t state = 0x9E3779B9U ^ (width * 31U + height);
  std::size_t at = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // xorshift32: cheap, and no two rows repeat.
      state ^= state << 13U;
      state ^= state >> 17U;
      state ^= state << 5U;
      const std::uint32_t base = (x * 255U / width + y * 255U / height) / 2U;
      pixels[at++] = static_cast<std::uint8_t>((base & 0xF0U) | (state & 0x0FU));
      pixels[at++] = static_cast<std::uint8_t>(((255U - base) & 0xF0U) | ((state >> 4U) & 0x0FU));
      pixels[at++] = static_cast<std::uint8_t>(((x ^ y) & 0xF0U) | ((state >> 8U) & 0x0FU));
    }
  }
  return pixels;
}

}  // namespace velutrin::test_support
