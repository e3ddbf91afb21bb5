// The AI request every correction and editor action sends, its reply, and
// the one operation that turns a request into an answer or an error text.
#pragma once

#include <optional>
#include <string>

#include "api/service_client.h"
#include "common/result.h"
#include "common/strict_json.h"

namespace velutrin::api {

struct ApiRequest {
  std::string action{"openai_request"};
  std::string token;
  std::string model{"gpt-4.1-nano"};
  std::string prompt;
  std::string prompt_mode{"instruction"};
  bool allow_fallback{false};
};

[[nodiscard]] ApiRequest build_ai_request(std::string token, std::string prompt);

// Compact JSON with the keys in declaration order; invalid UTF-8 in the
// prompt (clipboard text may hold it) is written as U+FFFD.
[[nodiscard]] std::string api_request_body(const ApiRequest& request);

// The reply: `status` required; `answer`, `error` and `message` optional,
// null counting as absent; unknown keys ignored.
struct ApiResponse {
  std::string status;
  std::optional<std::string> answer;
  std::optional<std::string> error;
  std::optional<std::string> message;
};

[[nodiscard]] Result<ApiResponse> parse_api_response(std::string_view body);

// The service's own failure text: `error`, else `message`.
template <class Reply>
[[nodiscard]] std::optional<std::string> service_failure_text(const Reply& reply) {
  if (reply.error) return reply.error;
  return reply.message;
}

// The answer (untouched for a correction request, cleaned for any other) or
// the error text, with the precedence the pages and the status rely on.
[[nodiscard]] Result<std::string> request_ai_answer(const ServiceClient& client, const ApiRequest& request);

}  // namespace velutrin::api
