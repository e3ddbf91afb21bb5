#include "shell/asset_store.h"

#include <array>

#include "common/hex_digit.h"

#ifdef VELUTRIN_HAVE_BROTLI
#include <brotli/decode.h>
#endif

namespace velutrin::shell {
namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string_view content_type_for(std::string_view key) {
  if (ends_with(key, ".html")) return "text/html";
  if (ends_with(key, ".js")) return "text/javascript";
  if (ends_with(key, ".css")) return "text/css";
  return "application/octet-stream";
}

const StoredPage* AssetStore::find(std::string_view key) const {
  // Lookups ignore whether the path starts with "/".
  const bool rooted = !key.empty() && key.front() == '/';
  for (const auto& page : pages_) {
    const std::string_view stored = page.key.substr(1);
    if ((rooted ? key.substr(1) : key) == stored) return &page;
  }
  return nullptr;
}

std::string AssetStore::resolve(std::string_view request_path) const {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) decoded = "index.html";
  const std::array<std::string, 4> candidates{decoded, decoded + ".html", decoded + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    if (const auto* page = find(candidate)) return std::string(page->key);
  }
  return {};
}

Result<std::string> decompress_page(const StoredPage& page) {
  if (!page.compressed) {
    if (page.brotli.size() != page.size) return fail("stored page " + std::string(page.key) + " has the wrong size");
    return std::string(page.brotli.begin(), page.brotli.end());
  }
#ifdef VELUTRIN_HAVE_BROTLI
  std::string out(page.size, '\0');
  std::size_t decoded_size = out.size();
  const auto result = BrotliDecoderDecompress(page.brotli.size(), page.brotli.data(), &decoded_size,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != page.size) {
    return fail("stored page " + std::string(page.key) + " cannot be decompressed");
  }
  return out;
#else
  return fail("this build has no brotli decoder for the stored page " + std::string(page.key));
#endif
}

bool can_decompress_pages() {
#ifdef VELUTRIN_HAVE_BROTLI
  return true;
#else
  return false;
#endif
}

Result<platform::PageAsset> AssetStore::serve(std::string_view request_path) const {
  const std::string key = resolve(request_path);
  if (key.empty()) return fail("no page for " + std::string(request_path));
  const auto* page = find(key);
  auto body = decompress_page(*page);
  if (!body) return fail(body.error());
  return platform::PageAsset{std::string(content_type_for(key)), std::move(*body)};
}

platform::AssetResolver make_asset_resolver(const AssetStore& store) {
  return [store](std::string_view path) {
    auto asset = store.serve(path);
    if (asset) return std::move(*asset);
    return platform::PageAsset{"text/plain", asset.error()};
  };
}

}  // namespace velutrin::shell
