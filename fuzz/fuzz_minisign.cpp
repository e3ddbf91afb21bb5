// The build's minisign key and a downloaded signature file: any bytes are
// refused or verified without a crash, and no signature file made of the
// input verifies a file under the test key it was not made with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "updates/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)updates::parse_minisign_public_key(text);
  // The input split at its first NUL: the signed bytes, then the signature file.
  const std::size_t split = text.find('\0');
  const std::string_view bytes = split == std::string_view::npos ? std::string_view() : text.substr(0, split);
  const std::string_view signature = split == std::string_view::npos ? text : text.substr(split + 1);
  // A key nobody holds the secret of: nothing the fuzzer writes can verify.
  static const updates::MinisignPublicKey key{std::string(8, '\x01'), std::string(32, '\x02')};
  const auto verified = updates::verify_minisign(bytes, signature, key, "1.2.3");
  fuzz::check(!verified.has_value(), "no forged signature verifies");
  return 0;
}
