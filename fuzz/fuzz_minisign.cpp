// The build's minisign key and a downloaded signature file, checked by the
// real verifier (libsodium): any bytes are refused or verified without a
// crash; no signature file made of the input verifies under a key nobody
// holds the secret of; and under the target's own test key a signature
// verifies only the bytes, the version and the trusted comment it was made
// for. Each input is also signed for real with the test key, with its own
// trusted comment, so the version check and the comment's own signature are
// reached for every comment the fuzzer writes.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base64.h"
#include "fuzz_check.h"
#include "updates/minisign.h"

namespace {

using velutrin::fuzz::check;
using velutrin::updates::MinisignPublicKey;
using velutrin::updates::verify_minisign;

constexpr std::string_view kVersion = "1.2.3";
constexpr std::string_view kTestKeyId = "fuzz-key";  // 8 bytes

// The test key pair, made from a fixed seed so that the seed corpus can be
// signed with it ahead of time (fuzz/corpus/minisign/signed-by-test-key.bin).
struct TestKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  TestKey() {
    check(sodium_init() >= 0, "libsodium starts");
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(0x5a);
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  }
  [[nodiscard]] MinisignPublicKey minisign_key() const {
    return {std::string(kTestKeyId), std::string(reinterpret_cast<const char*>(public_key.data()), public_key.size())};
  }
  [[nodiscard]] std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key.data());
    return {reinterpret_cast<const char*>(signature.data()), signature.size()};
  }
};

const TestKey& test_key() {
  static const TestKey key;
  return key;
}

// A minisign signature file over `bytes` with `comment` as its trusted
// comment, prehashed ("ED") or not ("Ed").
std::string signature_file(std::string_view bytes, std::string_view comment, bool prehashed) {
  std::string signed_bytes(bytes);
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    signed_bytes.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  const std::string signature = test_key().sign(signed_bytes);
  const std::string global = test_key().sign(signature + std::string(comment));
  return "untrusted comment: signature from the fuzz key\n" +
         velutrin::encode_base64(std::string(prehashed ? "ED" : "Ed") + std::string(kTestKeyId) + signature) +
         "\ntrusted comment: " + std::string(comment) + "\n" + velutrin::encode_base64(global) + "\n";
}

bool names_version_token(std::string_view comment) {
  const std::string wanted = "version:" + std::string(kVersion);
  for (std::size_t at = comment.find(wanted); at != std::string_view::npos; at = comment.find(wanted, at + 1)) {
    const bool starts = at == 0 || comment[at - 1] == ' ' || comment[at - 1] == '\t';
    const std::size_t end = at + wanted.size();
    const bool ends = end == comment.size() || comment[end] == ' ' || comment[end] == '\t';
    if (starts && ends) return true;
  }
  return false;
}

// `file` with one more version token at the end of its third line, the
// trusted comment: the comment is another one, and it still names the
// version, so only the comment's own signature can refuse it.
std::string with_changed_trusted_comment(std::string_view file) {
  std::size_t start = 0;
  for (int line = 0; line < 2 && start <= file.size(); ++line) {
    const std::size_t end = file.find('\n', start);
    start = end == std::string_view::npos ? file.size() + 1 : end + 1;
  }
  std::string changed(file);
  if (start > file.size()) return changed;
  std::size_t end = file.find('\n', start);
  if (end == std::string_view::npos) end = file.size();
  if (end > start && file[end - 1] == '\r') --end;
  changed.insert(end, " version:" + std::string(kVersion));
  return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)updates::parse_minisign_public_key(text);
  // The input split at its first NUL: the signed bytes, then the signature file.
  const std::size_t split = text.find('\0');
  const std::string_view bytes = split == std::string_view::npos ? std::string_view() : text.substr(0, split);
  const std::string_view signature = split == std::string_view::npos ? text : text.substr(split + 1);

  // A key nobody holds the secret of: nothing the fuzzer writes can verify.
  static const MinisignPublicKey nobodys{std::string(8, '\x01'), std::string(32, '\x02')};
  check(!verify_minisign(bytes, signature, nobodys, kVersion).has_value(), "no forged signature verifies");

  // Under the test key a signature file that verifies holds for these bytes
  // and this version only.
  const MinisignPublicKey key = test_key().minisign_key();
  if (verify_minisign(bytes, signature, key, kVersion).has_value()) {
    check(!verify_minisign(std::string(bytes) + "x", signature, key, kVersion).has_value(),
          "a signature verifies only the bytes it was made for");
    check(!verify_minisign(bytes, signature, key, "1.2.4").has_value(), "a signature verifies only its version");
    check(!verify_minisign(bytes, with_changed_trusted_comment(signature), key, kVersion).has_value(),
          "a signature verifies only its trusted comment");
  }

  // A genuine signature with the input's trusted comment (or its first line
  // when it has none) verifies exactly when that comment names the version
  // as a token.
  constexpr std::string_view kTrusted = "\ntrusted comment: ";
  const std::size_t trusted = signature.find(kTrusted);
  const std::string_view from =
      trusted == std::string_view::npos ? signature : signature.substr(trusted + kTrusted.size());
  const std::string_view comment = from.substr(0, from.find_first_of("\r\n"));
  const bool prehashed = !bytes.empty() && (static_cast<unsigned char>(bytes.front()) & 1U) != 0;
  const std::string genuine = signature_file(bytes, comment, prehashed);
  const bool verified = verify_minisign(bytes, genuine, key, kVersion).has_value();
  check(verified == names_version_token(comment), "a genuine signature verifies exactly when it names the version");
  if (verified) {
    check(!verify_minisign(bytes, with_changed_trusted_comment(genuine), key, kVersion).has_value(),
          "a genuine signature stops verifying once its trusted comment changes");
  }
  return 0;
}
