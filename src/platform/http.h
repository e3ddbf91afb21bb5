// The HTTP(S) client every network feature uses: each request runs to
// completion on the calling thread (several threads may share one client). Certificates are always verified against
// the system's trust store, redirects are followed only when a request asks,
// and every request is bounded by a connect limit and a total limit.
//
// Host names come from the build settings or from the caller; the client reads
// no environment variable. Tests reach fake peers on 127.0.0.1 through
// HttpTestRouting, which keeps the URL (and so the host name the certificate is
// checked against) exactly as production builds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace velutrin::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Case-insensitive lookup of the first header with this name.
[[nodiscard]] inline std::optional<std::string> find_http_header(const std::vector<HttpHeader>& headers,
                                                                 std::string_view name) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& header : headers) {
    if (header.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(header.name[i]) == lower(name[i]);
    if (same) return header.value;
  }
  return std::nullopt;
}

// Bytes first..last of the resource, both included; no last means "to the end".
struct HttpByteRange {
  std::uint64_t first{0};
  std::optional<std::uint64_t> last;
};

struct HttpRequest {
  std::string method{"GET"};  // "GET", "POST", "PUT", "DELETE", "HEAD"
  std::string url;            // absolute http:// or https:// URL
  // Sent as given. The client adds only what the protocol needs (Host,
  // Content-Length, Range); it never sends Expect: 100-continue, and it sends
  // no Accept or User-Agent of its own.
  std::vector<HttpHeader> headers;
  std::string body;
  std::optional<HttpByteRange> range;
  bool follow_redirects{false};  // at most 5, never from https to http
  // Replaces the client's total limit for this request; zero means none
  // (a long download that the receiver aborts itself).
  std::optional<Millis> total_timeout;
  // Ends the request when no body byte arrives for this long: a long
  // download without a total limit still gives up on a dead connection.
  std::optional<Millis> stall_timeout;
};

struct HttpResponseHead {
  int status{0};
  std::string reason;  // reason phrase of the status line; empty on HTTP/2
  std::vector<HttpHeader> headers;
  // The declared Content-Length, when the answer has one.
  std::optional<std::uint64_t> content_length;
};

struct HttpResponse {
  HttpResponseHead head;
  std::string body;
};

// Receives a streamed answer: the head once, before any body bytes, then the
// body piece by piece. Returning false from either stops the transfer, and
// the request ends with an error.
struct HttpStreamHandler {
  std::function<bool(const HttpResponseHead&)> on_head;
  std::function<bool(std::string_view chunk)> on_body;
};

// Test-only routing: builds that talk to real servers never set it.
struct HttpTestRouting {
  struct ConnectTo {
    std::string host;         // host name as it appears in the URL
    std::uint16_t port{443};  // port as it appears in the URL (443 for https)
    std::string address;      // where to connect instead, e.g. "127.0.0.1"
    std::uint16_t target_port{0};
  };
  std::vector<ConnectTo> connect_to;
  // PEM file of an extra certificate authority to trust (a test CA).
  std::string extra_ca_file;
};

struct HttpClientOptions {
  Millis connect_timeout{std::chrono::seconds(3)};
  Millis total_timeout{std::chrono::seconds(10)};
  // Largest answer body send() accepts; a declared or actual body above it
  // ends the request with an error without reading the rest.
  std::size_t max_body_bytes{1024 * 1024};
  std::optional<HttpTestRouting> test_routing;
};

// Error text of an answer whose body exceeded the limit.
inline constexpr std::string_view kHttpBodyTooLarge = "the answer is larger than allowed";

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Runs one request and hands the answer to `handler` as it arrives. The
  // result is the head on success (any status, 3xx included when redirects
  // are not followed), or an error text (connection, TLS, time limit, or a
  // handler that stopped the transfer).
  [[nodiscard]] virtual Result<HttpResponseHead> stream(const HttpRequest& request,
                                                        const HttpStreamHandler& handler) = 0;

  [[nodiscard]] virtual const HttpClientOptions& options() const = 0;

  // Ends every request under way with an error within a moment, and every
  // later one before it starts: the quit cancels long downloads and checks
  // this way, so the threads running them can be joined at once.
  virtual void cancel_all() = 0;

  // Runs one request and collects the body, at most options().max_body_bytes.
  [[nodiscard]] Result<HttpResponse> send(const HttpRequest& request) {
    const std::size_t limit = options().max_body_bytes;
    HttpResponse response;
    bool too_large = false;
    HttpStreamHandler handler;
    handler.on_head = [&](const HttpResponseHead& head) {
      if (head.content_length && *head.content_length > limit) {
        too_large = true;
        return false;
      }
      return true;
    };
    handler.on_body = [&](std::string_view chunk) {
      if (chunk.size() > limit - response.body.size()) {
        too_large = true;
        return false;
      }
      response.body.append(chunk);
      return true;
    };
    auto head = stream(request, handler);
    if (too_large) return fail(std::string(kHttpBodyTooLarge));
    if (!head) return std::unexpected(std::move(head.error()));
    response.head = std::move(*head);
    return response;
  }
};

// Makes the HTTP machinery ready; main calls it once before it starts threads.
// make_http_client() calls it too, so forgetting it is safe, merely slower.
void initialize_http();

[[nodiscard]] Result<std::unique_ptr<HttpClient>> make_http_client(HttpClientOptions options);

}  // namespace velutrin::platform
