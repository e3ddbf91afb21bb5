// A minisign signer for tests: a key pair made by libsodium from a fixed
// seed, the public-key setting in the build's form, and signature files with
// a chosen trusted comment.
#pragma once

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

#include "common/base64.h"

namespace velutrin::updates::testing {

class TestSigner {
 public:
  explicit TestSigner(unsigned char seed_byte = 7, std::string key_id = "KEYID001") : key_id_(std::move(key_id)) {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(seed_byte);
    crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
  }

  // base64 of the two-line public-key file, as the build setting holds it.
  [[nodiscard]] std::string public_key_setting() const {
    const std::string line = "Ed" + key_id_ + std::string(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
    return encode_base64("untrusted comment: minisign public key for tests\n" + encode_base64(line) + "\n");
  }

  // The .minisig text over `bytes`; `hashed` signs the BLAKE2b-512 hash ("ED").
  [[nodiscard]] std::string sign(std::string_view bytes, std::string_view trusted_comment, bool hashed = true) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (hashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), secret_key_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           secret_key_.data());
    }
    const std::string raw_signature(reinterpret_cast<const char*>(signature.data()), signature.size());
    const std::string global_input = raw_signature + std::string(trusted_comment);
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), secret_key_.data());
    return "untrusted comment: signature from a test key\n" +
           encode_base64(std::string(hashed ? "ED" : "Ed") + key_id_ + raw_signature) + "\ntrusted comment: " +
           std::string(trusted_comment) + "\n" +
           encode_base64(std::string(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
  }

 private:
  std::string key_id_;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
};

}  // namespace velutrin::updates::testing
