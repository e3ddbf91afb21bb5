// The web service's replies: the account and AI replies, the grammar
// service's matches, the collector's acknowledgement and the charset
// decoding of a body. No crash, text comes out as UTF-8, and no error shows
// the planted token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/account_profile.h"
#include "api/ai_request.h"
#include "api/language_tool.h"
#include "api/service_client.h"
#include "common/utf.h"
#include "fuzz_check.h"
#include "statistics/collector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (const bool with_token : {false, true}) {
    const auto reply = api::parse_account_service_reply(body, with_token);
    if (!reply) fuzz::check_error_is_clean(reply.error(), body);
  }
  if (const auto reply = api::parse_api_response(body); !reply) fuzz::check_error_is_clean(reply.error(), body);
  if (const auto matches = api::parse_language_tool_reply(body); !matches) {
    fuzz::check_error_is_clean(matches.error(), body);
  }
  (void)statistics::parse_analytics_ack(body, {});
  // The first line as the content type, the rest as the body.
  const std::size_t line = body.find('\n');
  api::ServiceReply reply;
  reply.status = 200;
  if (line != std::string_view::npos) reply.content_type = std::string(body.substr(0, line));
  reply.body = std::string(line == std::string_view::npos ? body : body.substr(line + 1));
  fuzz::check(is_valid_utf8(api::decode_reply_text(reply)), "a decoded body is UTF-8");
  return 0;
}
