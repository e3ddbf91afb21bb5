// The store of embedded page files and how a request path finds one. The
// store is an exact-match table; nothing is ever read from disk, so no path
// can reach outside it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/host.h"
#include "shell/embedded_pages.h"

namespace velutrin::shell {

// "%41" becomes "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// By the file name's extension; anything else is served as opaque bytes.
std::string_view content_type_for(std::string_view key);

class AssetStore {
 public:
  AssetStore() = default;
  explicit AssetStore(std::span<const StoredPage> pages) : pages_(pages) {}

  [[nodiscard]] const StoredPage* find(std::string_view key) const;
  // The key of the file a request path is answered with: the path, then the
  // path with ".html", then the path + "/index.html", then index.html. A
  // query or fragment is not part of the path. Empty when nothing fits, not
  // even index.html.
  [[nodiscard]] std::string resolve(std::string_view request_path) const;
  // The decompressed file for a request path, with its content type.
  [[nodiscard]] Result<platform::PageAsset> serve(std::string_view request_path) const;
  [[nodiscard]] std::span<const StoredPage> pages() const { return pages_; }

 private:
  std::span<const StoredPage> pages_;
};

// Decompresses one stored file (a file stored as it is is returned as it is);
// its length must equal the size recorded. A compressed file in a build
// without a brotli decoder is answered with an error.
Result<std::string> decompress_page(const StoredPage& page);
bool can_decompress_pages();

// A resolver for hosts: answers every path, with a plain-text error page when
// a stored file cannot be decompressed.
platform::AssetResolver make_asset_resolver(const AssetStore& store);

}  // namespace velutrin::shell
