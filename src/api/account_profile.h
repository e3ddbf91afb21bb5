// The signed-in user's profile and token quota as the web service reports
// it, fetched with the account token. A fetch made with the stored token
// refreshes the account usage statistics carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/service_client.h"
#include "api/usage_recorder.h"
#include "common/result.h"
#include "common/strict_json.h"
#include "config/settings_store.h"

namespace velutrin::api {

struct VelutrinAccountProfile {
  std::uint64_t user_id{0};
  std::string email;
  std::string login;
  std::string plan_name;
  std::int32_t monthly_token_limit{0};
  std::int32_t monthly_tokens_used{0};
  std::int32_t monthly_tokens_remaining{0};  // may be negative
  std::string monthly_period_start;          // shown as it is
  std::int32_t total_tokens{0};
  std::int32_t total_requests{0};
  std::int32_t successful_requests{0};
  friend bool operator==(const VelutrinAccountProfile&, const VelutrinAccountProfile&) = default;
};

// Strict: every key but user_id required, integers in range and without
// fraction or exponent, unknown keys ignored.
[[nodiscard]] Result<VelutrinAccountProfile> read_account_profile(const Json& value);
// Compact JSON, keys in declaration order.
[[nodiscard]] std::string account_profile_json(const VelutrinAccountProfile& profile);

// A reply of the service's account actions (profile, sign-in code exchange):
// `status` required; `token` (only when asked for), `account`, `error` and
// `message` optional, null counting as absent; unknown keys ignored.
struct AccountServiceReply {
  std::string status;
  std::optional<std::string> token;
  std::optional<VelutrinAccountProfile> account;
  std::optional<std::string> error;
  std::optional<std::string> message;
};
[[nodiscard]] Result<AccountServiceReply> parse_account_service_reply(std::string_view body, bool with_token);

class AccountProfiles {
 public:
  AccountProfiles(const ServiceClient& client, const config::SettingsStore& settings, UsageRecorder& usage)
      : client_(client), settings_(settings), usage_(usage) {}

  // Asks the service with `token` as it is. When the stored token equals it
  // byte for byte, the account goes to usage statistics.
  [[nodiscard]] Result<VelutrinAccountProfile> request_account_profile(std::string_view token) const;

  // With the stored token (trimmed); the account-required message without one.
  // The statistics worker runs it for its side effect on the account.
  [[nodiscard]] Result<VelutrinAccountProfile> fetch_account_profile() const;

 private:
  const ServiceClient& client_;
  const config::SettingsStore& settings_;
  UsageRecorder& usage_;
};

}  // namespace velutrin::api
