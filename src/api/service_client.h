// The one client of the maker's web service and of the grammar service: a
// POST with a body, and the reply as status, content type and body. It keeps
// apart "no status arrived" (a transport failure) from "a status arrived but
// the body broke off", because callers report the two differently. Never
// follows redirects: a followed 307 would post the token to another host.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "api/service_endpoints.h"
#include "common/result.h"
#include "platform/http.h"

namespace velutrin::api {

inline constexpr Millis kApiConnectTimeout{5000};
inline constexpr Millis kApiTotalTimeout{45000};
// The time limits bound a reply's duration, this bounds its memory.
inline constexpr std::size_t kApiMaxReplyBytes = 4 * 1024 * 1024;

// The shared client's options: 5 s to connect, 45 s per request, replies of
// at most 4 MiB.
[[nodiscard]] platform::HttpClientOptions api_client_options();

struct ServiceReply {
  int status{0};
  std::optional<std::string> content_type;
  std::string body;
  // Set when the status arrived but reading the body failed.
  std::optional<std::string> body_error;

  [[nodiscard]] bool success_status() const { return status >= 200 && status <= 299; }
};

// The body as text, decoded with the charset the content type names (UTF-8
// when it names none or one we do not know), bad bytes replaced by U+FFFD.
[[nodiscard]] std::string decode_reply_text(const ServiceReply& reply);

class ServiceClient {
 public:
  // `http` must outlive the client and be built with api_client_options()
  // (tests shorten the limits). Endpoints that fail check_endpoints() make
  // every request fail with that text: the token never goes out unencrypted.
  ServiceClient(platform::HttpClient& http, ServiceEndpoints endpoints);

  [[nodiscard]] const ServiceEndpoints& endpoints() const { return endpoints_; }
  // Nothing, or why the endpoints are refused.
  [[nodiscard]] const Status& endpoints_check() const { return endpoints_check_; }

  // POSTs compact JSON to the web service address. The error is the
  // transport's text, and only when no status arrived.
  [[nodiscard]] Result<ServiceReply> post_json(const std::string& body) const;
  // POSTs a form to the grammar service's check address.
  [[nodiscard]] Result<ServiceReply> post_grammar_form(const std::string& body) const;

 private:
  [[nodiscard]] Result<ServiceReply> post(const std::string& url, std::string_view content_type,
                                          const std::string& body) const;

  platform::HttpClient& http_;
  ServiceEndpoints endpoints_;
  Status endpoints_check_;
};

}  // namespace velutrin::api
