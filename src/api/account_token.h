// The account token as the web service requests carry it, and the texts that
// say the user must sign in.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "config/settings_store.h"

namespace velutrin::api {

extern const std::string_view kAccountRequiredMessage;

// The stored token trimmed of Unicode whitespace, read from the settings
// file at every call (a token saved by sign-in is used by the next request);
// the account-required message when none is stored.
[[nodiscard]] Result<std::string> get_api_token(const config::SettingsStore& settings);

// True when `text` says the account is missing or its token is refused.
[[nodiscard]] bool is_account_error(std::string_view text);

}  // namespace velutrin::api
