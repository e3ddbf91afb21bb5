// The page files stored inside the program by the build (embed_pages.mjs).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velutrin::shell {

struct StoredPage {
  std::string_view key;                     // "/index.html", "/assets/main-….js"
  std::size_t size;                         // bytes when decompressed
  std::span<const unsigned char> brotli;    // the file as one brotli stream
};

// The pages this executable was built with.
std::span<const StoredPage> embedded_pages();

}  // namespace velutrin::shell
