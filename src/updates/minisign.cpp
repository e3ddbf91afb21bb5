#include "updates/minisign.h"

#include <vector>

#include "common/base64.h"

#if VELUTRIN_HAVE_SODIUM
#include <sodium.h>
#endif

namespace velutrin::updates {

namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool names_version(std::string_view comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  std::size_t start = 0;
  while (start <= comment.size()) {
    const std::size_t end = comment.find_first_of(" \t", start);
    const std::string_view token = comment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (token == wanted) return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view setting) {
  const auto file = decode_base64(setting);
  if (!file) return fail("the update key is not valid base64");
  const auto lines = split_lines(*file);
  if (lines.size() < 2) return fail("the update key has no key line");
  const auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 2 + kKeyIdBytes + kPublicKeyBytes || raw->substr(0, 2) != "Ed") {
    return fail("the update key line is not an Ed25519 public key");
  }
  return MinisignPublicKey{raw->substr(2, kKeyIdBytes), raw->substr(2 + kKeyIdBytes)};
}

Status verify_minisign(std::string_view bytes, std::string_view signature_file, const MinisignPublicKey& key,
                       std::string_view version) {
  const auto lines = split_lines(signature_file);
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) return fail("malformed signature file");
  const auto signature = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  if (!signature || signature->size() != 2 + kKeyIdBytes + kSignatureBytes) return fail("malformed signature line");
  if (!global || global->size() != kSignatureBytes) return fail("malformed global signature");
  const std::string algorithm = signature->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail("unsupported signature algorithm");
  if (signature->substr(2, kKeyIdBytes) != key.key_id) return fail("signature made with another key");
  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  if (!names_version(comment, version)) return fail("signature does not name version " + std::string(version));
#if VELUTRIN_HAVE_SODIUM
  if (sodium_init() < 0) return fail("signature library could not start");
  const auto* pk = reinterpret_cast<const unsigned char*>(key.public_key.data());
  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data() + 2 + kKeyIdBytes);
  int checked = -1;
  if (algorithm == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(sig, hash, sizeof hash, pk);
  } else {
    checked = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pk);
  }
  if (checked != 0) return fail("signature does not match the file");
  std::string signed_comment(signature->substr(2 + kKeyIdBytes));
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  pk) != 0) {
    return fail("trusted comment signature does not match");
  }
  return ok();
#else
  // Without the signature library nothing downloaded may run.
  (void)bytes;
  return fail("signature verification is not available in this build");
#endif
}

}  // namespace velutrin::updates
