#include "api/account_profile.h"

#include "api/account_token.h"
#include "api/ai_request.h"
#include "api/http_reason.h"
#include "api/reply_fields.h"
#include "common/json_fields.h"
#include "common/json_write.h"

namespace velutrin::api {

Result<VelutrinAccountProfile> read_account_profile(const Json& value) {
  if (!value.is_object()) return fail(expected_type_error("account", "an object"));
  VelutrinAccountProfile profile;
  Status read = read_optional_u64(value, "user_id", profile.user_id);
  for (auto [key, target] : {std::pair{"email", &profile.email}, std::pair{"login", &profile.login},
                             std::pair{"plan_name", &profile.plan_name},
                             std::pair{"monthly_period_start", &profile.monthly_period_start}}) {
    if (read) read = read_required_text(value, key, *target);
  }
  for (auto [key, target] : {std::pair{"monthly_token_limit", &profile.monthly_token_limit},
                             std::pair{"monthly_tokens_used", &profile.monthly_tokens_used},
                             std::pair{"monthly_tokens_remaining", &profile.monthly_tokens_remaining},
                             std::pair{"total_tokens", &profile.total_tokens},
                             std::pair{"total_requests", &profile.total_requests},
                             std::pair{"successful_requests", &profile.successful_requests}}) {
    if (read) read = read_required_i32(value, key, *target);
  }
  if (!read) return fail("account." + read.error());
  return profile;
}

std::string account_profile_json(const VelutrinAccountProfile& profile) {
  std::string out = "{\"user_id\":" + std::to_string(profile.user_id);
  const auto text = [&](std::string_view key, const std::string& value) {
    out += ",\"";
    out += key;
    out += "\":";
    append_json_string(out, value);
  };
  const auto number = [&](std::string_view key, std::int32_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
  };
  text("email", profile.email);
  text("login", profile.login);
  text("plan_name", profile.plan_name);
  number("monthly_token_limit", profile.monthly_token_limit);
  number("monthly_tokens_used", profile.monthly_tokens_used);
  number("monthly_tokens_remaining", profile.monthly_tokens_remaining);
  text("monthly_period_start", profile.monthly_period_start);
  number("total_tokens", profile.total_tokens);
  number("total_requests", profile.total_requests);
  number("successful_requests", profile.successful_requests);
  out += "}";
  return out;
}

Result<AccountServiceReply> parse_account_service_reply(std::string_view body, bool with_token) {
  auto document = parse_strict_json(body);
  if (!document) return fail(std::move(document.error()));
  if (!document->is_object()) return fail(expected_type_error("", "an object"));
  AccountServiceReply reply;
  Status read = read_required_text(*document, "status", reply.status);
  if (read && with_token) read = read_optional_text(*document, "token", reply.token);
  if (read) read = read_optional_text(*document, "error", reply.error);
  if (read) read = read_optional_text(*document, "message", reply.message);
  if (!read) return fail(read.error());
  if (const Json* account = json_member(*document, "account"); account != nullptr && !account->is_null()) {
    auto profile = read_account_profile(*account);
    if (!profile) return fail(std::move(profile.error()));
    reply.account = std::move(*profile);
  }
  return reply;
}

namespace {

std::string account_request_body(std::string_view token) {
  std::string body = "{\"action\":\"account_profile\",\"token\":";
  append_json_string(body, token);
  body += "}";
  return body;
}

}  // namespace

Result<VelutrinAccountProfile> AccountProfiles::request_account_profile(std::string_view token) const {
  auto reply = client_.post_json(account_request_body(token));
  if (!reply) return fail("Account request failed: " + reply.error());
  // Parse first, then look at the status: a 502 with an HTML page is a parse
  // failure, not a status text. A body that broke off counts as empty.
  const std::string text = reply->body_error ? std::string() : decode_reply_text(*reply);
  auto response = parse_account_service_reply(text, false);
  if (!response) return fail("Failed to parse account response: " + response.error());
  if (reply->success_status() && response->status == "ok") {
    if (!response->account) return fail("Account response did not include profile");
  } else {
    if (auto failure = service_failure_text(*response)) return fail(std::move(*failure));
    return fail("Account request failed with status " + http_status_text(reply->status));
  }
  if (settings_.load().general.api_token == token) {
    usage_.set_account(response->account->user_id, response->account->email);
  }
  return std::move(*response->account);
}

Result<VelutrinAccountProfile> AccountProfiles::fetch_account_profile() const {
  auto token = get_api_token(settings_);
  if (!token) return fail(std::move(token.error()));
  return request_account_profile(*token);
}

}  // namespace velutrin::api
