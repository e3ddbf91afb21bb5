// The page files stored inside the program by the build (embed_pages.mjs).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velutrin::shell {

struct StoredPage {
  std::string_view key;                     // "/index.html", "/assets/main-….js"
  std::size_t size;                         // bytes when decompressed
  std::span<const unsigned char> brotli;    // the file as one brotli stream, or as it is
  // False in builds without a brotli decoder (Windows): the web view cannot
  // take a compressed body from the program, so the file is stored as it is.
  bool compressed{true};
};

// The pages this executable was built with.
std::span<const StoredPage> embedded_pages();

}  // namespace velutrin::shell
