#include "api/ai_request.h"

#include "api/correction_instruction.h"
#include "api/http_reason.h"
#include "api/reply_fields.h"
#include "api/text_cleanup.h"
#include "common/json_fields.h"
#include "common/json_write.h"

namespace velutrin::api {

ApiRequest build_ai_request(std::string token, std::string prompt) {
  ApiRequest request;
  request.token = std::move(token);
  request.prompt = std::move(prompt);
  return request;
}

std::string api_request_body(const ApiRequest& request) {
  std::string body = "{\"action\":";
  append_json_string(body, request.action);
  body += ",\"token\":";
  append_json_string(body, request.token);
  body += ",\"model\":";
  append_json_string(body, request.model);
  body += ",\"prompt\":";
  append_json_string(body, request.prompt);
  body += ",\"prompt_mode\":";
  append_json_string(body, request.prompt_mode);
  body += ",\"allow_fallback\":";
  body += request.allow_fallback ? "true" : "false";
  body += "}";
  return body;
}

Result<ApiResponse> parse_api_response(std::string_view body) {
  auto document = parse_strict_json(body);
  if (!document) return fail(std::move(document.error()));
  if (!document->is_object()) return fail(expected_type_error("", "an object"));
  ApiResponse response;
  if (auto read = read_required_text(*document, "status", response.status); !read) return fail(read.error());
  for (auto [key, target] : {std::pair{"answer", &response.answer}, std::pair{"error", &response.error},
                             std::pair{"message", &response.message}}) {
    if (auto read = read_optional_text(*document, key, *target); !read) return fail(read.error());
  }
  return response;
}

Result<std::string> request_ai_answer(const ServiceClient& client, const ApiRequest& request) {
  auto reply = client.post_json(api_request_body(request));
  if (!reply) return fail("API request failed: " + reply.error());

  if (!reply->success_status()) {
    if (!reply->body_error) {
      if (auto response = parse_api_response(reply->body)) {
        if (auto text = service_failure_text(*response)) return fail(std::move(*text));
      }
    }
    return fail("API request failed with status " + http_status_text(reply->status));
  }
  if (reply->body_error) return fail("Failed to parse JSON response: " + *reply->body_error);
  auto response = parse_api_response(reply->body);
  if (!response) return fail("Failed to parse JSON response: " + response.error());

  if (response->status == "ok" && response->answer) {
    if (request.prompt.starts_with(kCorrectionInstruction)) {
      if (is_blank(*response->answer)) return fail("Correction API returned an empty answer");
      return std::move(*response->answer);
    }
    return clean_ai_answer(*response->answer);
  }
  if (auto text = service_failure_text(*response)) return fail(std::move(*text));
  return fail("API returned status without answer: " + response->status);
}

}  // namespace velutrin::api
