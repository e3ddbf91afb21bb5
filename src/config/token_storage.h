// How the account token is kept in the settings file: protected for the
// current user and written as a marker followed by base64, a form no token
// the web service issues can take. A value without the marker is a token from
// a file written before protection existed; it is read as it is and stored
// protected by the next save.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/data_protection.h"

namespace velutrin::config {

inline constexpr std::string_view kProtectedTokenMarker = "velutrin-protected:v1:";

// The file form of `token`; the empty token stays empty. Fails when the
// token cannot be protected: the caller must not write the file then.
[[nodiscard]] Result<std::string> protect_stored_token(const platform::DataProtector& protector,
                                                       std::string_view token);

// The token in clear. A protected value that cannot be unprotected (a file
// from another account, damaged bytes) reads as "", signed out; the stored
// bytes are never used as the token.
[[nodiscard]] std::string unprotect_stored_token(const platform::DataProtector& protector, std::string_view stored);

}  // namespace velutrin::config
