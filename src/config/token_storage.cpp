#include "config/token_storage.h"

#include "common/base64.h"

namespace velutrin::config {

Result<std::string> protect_stored_token(const platform::DataProtector& protector, std::string_view token) {
  if (token.empty()) return std::string();
  auto sealed = protector.protect(token);
  if (!sealed) return fail("cannot protect the account token: " + sealed.error());
  return std::string(kProtectedTokenMarker) + encode_base64(*sealed);
}

std::string unprotect_stored_token(const platform::DataProtector& protector, std::string_view stored) {
  if (!stored.starts_with(kProtectedTokenMarker)) return std::string(stored);
  const auto sealed = decode_base64(stored.substr(kProtectedTokenMarker.size()));
  if (!sealed) return {};
  return protector.unprotect(*sealed).value_or(std::string());
}

}  // namespace velutrin::config
