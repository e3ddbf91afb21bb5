// Data protection for the Linux desktop build: XSalsa20-Poly1305
// (libsodium's secretbox) under a random 32-byte key kept in a file that only
// the user can read. The key file is created on the first protection.
#pragma once

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/data_protection.h"

namespace velutrin::platform {

class SecretboxProtector final : public DataProtector {
 public:
  explicit SecretboxProtector(std::filesystem::path key_file);
  ~SecretboxProtector() override;
  SecretboxProtector(const SecretboxProtector&) = delete;
  SecretboxProtector& operator=(const SecretboxProtector&) = delete;

  [[nodiscard]] Result<std::string> protect(std::string_view clear) const override;
  [[nodiscard]] std::optional<std::string> unprotect(std::string_view protected_bytes) const override;

  // Where the key of the current user lives: "velutrin/data-protection.key"
  // in the user's config folder.
  [[nodiscard]] static std::optional<std::filesystem::path> default_key_file();

 private:
  using Key = std::array<unsigned char, 32>;
  // The key, read once; created when `create` and the file is missing.
  Result<Key> key(bool create) const;

  std::filesystem::path key_file_;
  mutable std::mutex mutex_;
  mutable std::optional<Key> key_;
};

}  // namespace velutrin::platform
