// Per-user protection of small secrets at rest (the account token in the
// settings file). Windows: DPAPI for the current user (CryptProtectData). The
// Linux desktop build: authenticated encryption with a key kept in a file
// only the user can read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velutrin::platform {

class DataProtector {
 public:
  virtual ~DataProtector() = default;
  // Bytes in, opaque protected bytes out; an error when protection is not
  // possible (the caller must then not store the secret at all).
  [[nodiscard]] virtual Result<std::string> protect(std::string_view clear) const = 0;
  // The clear bytes, or nullopt when `protected_bytes` was not protected for
  // this user (another account's data, damaged or foreign bytes).
  [[nodiscard]] virtual std::optional<std::string> unprotect(std::string_view protected_bytes) const = 0;
};

// The machine's protector for the current user. Safe to use from any thread.
[[nodiscard]] std::unique_ptr<DataProtector> make_user_data_protector();

}  // namespace velutrin::platform
