// A real HTTP(S) server on 127.0.0.1 that plays a remote peer in tests: the
// maker's services, the grammar service, update mirrors, file downloads.
// Answers are scripted per route; every request is logged for the test to
// inspect. The TLS variant presents a certificate for the production host
// names, signed by a test CA made at build time; routing_for() tells the
// production HTTP client to trust that CA and to connect those host names to
// this server, so URLs stay exactly as production builds them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace velutrin::testing {

struct FakeRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path with the query, as sent
  std::vector<platform::HttpHeader> headers;
  std::string body;

  [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
    return platform::find_http_header(headers, name);
  }
};

struct FakeAnswer {
  int status{200};
  std::string body;
  std::string content_type{"application/json"};
  std::vector<platform::HttpHeader> headers;
  // Waited (in real time) before the answer is sent.
  std::chrono::milliseconds delay{0};
  // Sent with Transfer-Encoding: chunked, `chunk_size` bytes per chunk.
  bool chunked{false};
  std::size_t chunk_size{1024};
  // Declares this Content-Length but sends only `body` and then closes the
  // connection: a peer that lies about, or breaks off, a long answer.
  std::optional<std::size_t> declared_length{};

  static FakeAnswer json(int status, std::string body) {
    FakeAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
  }
  // `content` whole, as a file server has it: the server answers a Range
  // request itself (206 with Content-Range, or 416 for a range past the end).
  static FakeAnswer resource(std::string content, std::string content_type);
};

class FakePeer {
 public:
  enum class Scheme { http, https };
  using Responder = std::function<FakeAnswer(const FakeRequest&)>;

  // Starts listening on an ephemeral port of 127.0.0.1; nullptr when the
  // server cannot start (the reason is logged).
  [[nodiscard]] static std::unique_ptr<FakePeer> start(Scheme scheme = Scheme::http);
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  // Answers `method` `path` with the responder (a later call replaces it).
  void on(const std::string& method, const std::string& path, Responder responder);
  // Answers with `answers` in order; the last one repeats.
  void script(const std::string& method, const std::string& path, std::vector<FakeAnswer> answers);
  // Serves `content` to GET, honouring Range requests (206 with
  // Content-Range; 416 for a range past the end).
  void serve_resource(const std::string& path, std::string content, std::string content_type = "application/octet-stream");

  [[nodiscard]] Scheme scheme() const { return scheme_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>" (or https).
  [[nodiscard]] std::string url(std::string_view path) const;

  [[nodiscard]] std::vector<FakeRequest> requests() const;
  [[nodiscard]] std::size_t count(std::string_view method, std::string_view path) const;
  void clear_requests();

  // Routing for the production client: each host (on 443 for https, 80 for
  // http) connects to this peer, and the test CA is trusted.
  [[nodiscard]] platform::HttpTestRouting routing_for(const std::vector<std::string>& hosts) const;

  // PEM file of the test CA that signed the TLS variant's certificate.
  [[nodiscard]] static std::string test_ca_file();

 private:
  struct Impl;
  explicit FakePeer(Scheme scheme);
  FakeAnswer answer(const FakeRequest& request);

  Scheme scheme_;
  std::uint16_t port_{0};
  std::unique_ptr<Impl> impl_;
  mutable std::mutex mutex_;
  std::map<std::string, Responder> routes_;
  std::vector<FakeRequest> log_;
  std::thread thread_;
};

}  // namespace velutrin::testing
