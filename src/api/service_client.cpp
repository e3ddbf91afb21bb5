/*
 * Sends a POST and gathers the streamed reply into a ServiceReply. The two public posts differ in
 * address and content type and share post(), which gives up before any network use when the
 * endpoint check made at construction failed. The stream handlers fill the reply while it arrives,
 * and afterwards the outcome is sorted by whether a head was seen. decode_reply_text is a
 * separate, later step that turns the raw body into UTF-8.
 */
#include "api/service_client.h"

#include <cctype>

#include "common/utf.h"

namespace velutrin::api {

platform::HttpClientOptions api_client_options() {
  platform::HttpClientOptions options;
  options.connect_timeout = kApiConnectTimeout;
  options.total_timeout = kApiTotalTimeout;
  options.max_body_bytes = kApiMaxReplyBytes;
  return options;
}

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // for bytes from 0x80.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The charset parameter of a Content-Type value, lower-cased, unquoted.
std::string charset_of(std::string_view content_type) {
  const std::string lowered = lower_ascii(content_type);
  std::size_t at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  // 8 is the length of "charset=". A value of text/html; Charset="UTF-8" ; x=1 is cut at the ";",
  // loses the space before it, then the quotes, and gives utf-8.
  std::string value = lowered.substr(at + 8);
  if (const std::size_t end = value.find(';'); end != std::string::npos) value.resize(end);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::string decode_reply_text(const ServiceReply& reply) {
  const std::string charset = reply.content_type ? charset_of(*reply.content_type) : std::string();
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1") {
    std::string out;
    // A Latin-1 byte has the same number as its code point, so each converts alone: 0xE9 is
    // U+00E9.
    for (const char c : reply.body) append_utf8(out, static_cast<unsigned char>(c));
    return out;
  }
  // UTF-8, US-ASCII (a subset) and charsets we do not know: lossy UTF-8.
  if (is_valid_utf8(reply.body)) return reply.body;
  return utf32_to_utf8(utf8_to_utf32(reply.body));
}

// The check reads the member, because the parameter has been moved from by then. This relies on
// endpoints_ being declared before endpoints_check_.
ServiceClient::ServiceClient(platform::HttpClient& http, ServiceEndpoints endpoints)
    : http_(http), endpoints_(std::move(endpoints)), endpoints_check_(check_endpoints(endpoints_)) {}

Result<ServiceReply> ServiceClient::post_json(const std::string& body) const {
  return post(endpoints_.api_url, "application/json", body);
}

Result<ServiceReply> ServiceClient::post_grammar_form(const std::string& body) const {
  return post(endpoints_.grammar_url, "application/x-www-form-urlencoded", body);
}

Result<ServiceReply> ServiceClient::post(const std::string& url, std::string_view content_type,
                                         const std::string& body) const {
  if (!endpoints_check_) return fail(endpoints_check_.error());
  platform::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", std::string(content_type)}};
  request.body = body;
  request.follow_redirects = false;

  ServiceReply reply;
  bool head_seen = false;
  bool too_large = false;
  const std::size_t limit = http_.options().max_body_bytes;
  platform::HttpStreamHandler handler;
  handler.on_head = [&](const platform::HttpResponseHead& head) {
    head_seen = true;
    reply.status = head.status;
    reply.content_type = platform::find_http_header(head.headers, "Content-Type");
    // An announced length over the limit stops the reply before any of its body is stored.
    if (head.content_length && *head.content_length > limit) {
      too_large = true;
      return false;
    }
    return true;
  };
  handler.on_body = [&](std::string_view chunk) {
    // The body never grows past the limit, so the subtraction cannot wrap. With a limit of 4194304
    // and 4194000 bytes held, a chunk of 304 fits and one of 305 is refused.
    if (chunk.size() > limit - reply.body.size()) {
      too_large = true;
      return false;
    }
    reply.body.append(chunk);
    return true;
  };
  auto head = http_.stream(request, handler);
  if (!head_seen) {
    if (!head) return fail(std::move(head.error()));
    return fail("no reply");
  }
  // Tested before the stream's own result, so a reply stopped by a handler is reported as too
  // large whatever stream() returned. The partial body is dropped so that it cannot pass for a
  // whole one.
  if (too_large) {
    reply.body.clear();
    reply.body_error = std::string(platform::kHttpBodyTooLarge);
  } else if (!head) {
    reply.body.clear();
    reply.body_error = std::move(head.error());
  } else {
    reply.status = head->status;
  }
  return reply;
}

}  // namespace velutrin::api
