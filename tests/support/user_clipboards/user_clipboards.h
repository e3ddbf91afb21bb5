// What users have on the clipboard when the program copies their selection
// or pastes a text, as the simulated session holds it: formats by their
// Windows names ("#8" is CF_DIB, "#13" CF_UNICODETEXT). The photos are the
// sizes cameras take, as a packed 32-bit DIB, which Windows lists with the
// CF_DIBV5 it makes from it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/png_codec.h"

namespace velutrin::test_support {

// A bottom-up 32-bit DIB with a BITMAPINFOHEADER and a pattern no two rows share.
inline std::string photo_dib(std::uint32_t width, std::uint32_t height) {
  std::string dib(40 + std::size_t{width} * height * 4, '\0');
  const auto put32 = [&](std::size_t at, std::uint32_t value) { std::memcpy(dib.data() + at, &value, 4); };
  put32(0, 40);
  put32(4, width);
  put32(8, height);
  put32(12, 1U | (32U << 16U));  // one plane, 32 bits a pixel
  for (std::size_t i = 40; i < dib.size(); i += 4) {
    const std::size_t pixel = (i - 40) / 4;
    dib[i] = static_cast<char>(pixel % 251);
    dib[i + 1] = static_cast<char>(pixel / width % 241);
    dib[i + 2] = static_cast<char>(pixel * 7 % 239);
  }
  return dib;
}

inline std::string utf16_format_bytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFFU));
    bytes.push_back(static_cast<char>(unit >> 8U));
  }
  return bytes;
}

struct UserClipboard {
  const char* name;
  platform::ClipboardSnapshot content;
};

// The common cases beside the large ones: a text, a small picture beside a
// text, nothing at all, a 12 and a 24 megapixel photo.
inline std::vector<UserClipboard> user_clipboards() {
  const std::string small_png = platform::encode_png({2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}).value();
  return {
      {"a text", {{{"#13", utf16_format_bytes(u"user's clip")}}}},
      {"a small picture beside a text", {{{"#13", utf16_format_bytes(u"old")}, {"PNG", small_png}}}},
      {"an empty clipboard", {}},
      {"a 12 megapixel photo", {{{"#8", photo_dib(4000, 3000)}}}},
      {"a 24 megapixel photo", {{{"#8", photo_dib(6000, 4000)}}}},
  };
}

// Content Windows lets nobody copy: a picture its owner draws (CF_OWNERDISPLAY).
inline platform::ClipboardSnapshot drawn_by_its_owner() { return {{{"#128", ""}}}; }

}  // namespace velutrin::test_support
