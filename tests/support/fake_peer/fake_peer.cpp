/*
 * Runs a cpp-httplib server on a loopback port and answers from a table of routes that tests fill
 * in. start() builds and binds the server, starts its listening thread and returns once it runs.
 * One handler takes the requests: it copies the request, has answer() log it and pick a responder,
 * and turns the resulting FakeAnswer into a plain, chunked or cut-off response. This happens on
 * server threads, so mutex_ guards routes and log, while responders run outside it.
 */
#include "fake_peer.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include "common/log.h"

namespace velutrin::testing {

// Keeps httplib out of the header. The base pointer holds either the plain or the TLS server.
struct FakePeer::Impl {
  std::unique_ptr<httplib::Server> server;
};

namespace {

// Method and path joined by a space, as in "GET /file". The path carries no query, so one route
// answers all queries.
std::string route_key(std::string_view method, std::string_view path) {
  return std::string(method) + " " + std::string(path);
}

std::string cert_dir() { return VELUTRIN_FAKE_PEER_CERT_DIR; }

// Serves `content` as its whole body; the server itself answers a Range
// request with 206 and Content-Range, or 416 for a range it cannot satisfy.
constexpr int kStatusLeftToServer = -1;

}  // namespace

FakePeer::FakePeer(Scheme scheme) : scheme_(scheme), impl_(std::make_unique<Impl>()) {}

std::unique_ptr<FakePeer> FakePeer::start(Scheme scheme) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<FakePeer> peer(new FakePeer(scheme));
  if (scheme == Scheme::https) {
    const std::string cert = cert_dir() + "/server.pem";
    const std::string key = cert_dir() + "/server.key";
    auto server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!server->is_valid()) {
      log_line("fake peer: cannot load the test certificate from " + cert_dir());
      return nullptr;
    }
    peer->impl_->server = std::move(server);
  } else {
    peer->impl_->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *peer->impl_->server;
  // One request per connection: each new request from a client has to connect again.
  server.set_keep_alive_max_count(1);
  // The raw pointer stays valid when the unique_ptr is moved, and the destructor joins the
  // listening thread before the members go away.
  FakePeer* self = peer.get();
  const auto handler = [self](const httplib::Request& request, httplib::Response& response) {
    FakeRequest logged;
    logged.method = request.method;
    logged.path = request.path;
    logged.target = request.target;
    for (const auto& [name, value] : request.headers) logged.headers.push_back({name, value});
    logged.body = request.body;
    FakeAnswer answer = self->answer(logged);
    // The request is already logged by now, so a test can see it while the client still waits.
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    if (answer.status != kStatusLeftToServer) response.status = answer.status;
    for (const auto& header : answer.headers) response.set_header(header.name.c_str(), header.value.c_str());
    if (answer.declared_length) {
      // httplib calls the provider after this handler has returned, so the body must be owned by
      // the lambda; the chunked branch does the same.
      auto body = std::make_shared<std::string>(std::move(answer.body));
      response.set_content_provider(*answer.declared_length, answer.content_type.c_str(),
                                    [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // With a 10-byte body and a declared length of 100, the
                                      // first call sends 10 bytes. The next comes with offset 10,
                                      // and returning false drops the connection with 90 bytes
                                      // missing.
                                      if (offset >= body->size()) return false;  // break off
                                      sink.write(body->data() + offset, body->size() - offset);
                                      return true;
                                    });
    } else if (answer.chunked) {
      auto body = std::make_shared<std::string>(std::move(answer.body));
      // A size of 0 would never move the offset and so never finish. A 2500-byte body in chunks of
      // 1024 goes out as 1024, 1024 and 452, then done() ends it.
      const std::size_t chunk = std::max<std::size_t>(answer.chunk_size, 1);
      response.set_chunked_content_provider(answer.content_type.c_str(),
                                            [body, chunk](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset >= body->size()) {
                                                sink.done();
                                                return true;
                                              }
                                              const std::size_t size = std::min(chunk, body->size() - offset);
                                              sink.write(body->data() + offset, size);
                                              return true;
                                            });
    } else {
      response.set_content(answer.body, answer.content_type.c_str());
    }
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);

  // Binding here, before the thread starts, makes the port known and lets a failure be returned to
  // the caller.
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    log_line("fake peer: cannot bind to 127.0.0.1");
    return nullptr;
  }
  peer->port_ = static_cast<std::uint16_t>(port);
  peer->thread_ = std::thread([self] { self->impl_->server->listen_after_bind(); });
  // stop() only reaches a server that already runs.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return peer;
}

FakePeer::~FakePeer() {
  // There is no server if the certificate failed to load, and no thread if binding failed; both
  // checks let start() drop a half-built peer. Stopping must come first, or join() would wait
  // forever.
  if (impl_->server) impl_->server->stop();
  if (thread_.joinable()) thread_.join();
}

// A request that has already fetched the old responder still finishes with it.
void FakePeer::on(const std::string& method, const std::string& path, Responder responder) {
  const std::lock_guard lock(mutex_);
  routes_[route_key(method, path)] = std::move(responder);
}

void FakePeer::script(const std::string& method, const std::string& path, std::vector<FakeAnswer> answers) {
  // answer() copies the responder for each request, so list and position sit behind shared
  // pointers; a counter held by value would start over each time. The list has its own mutex
  // because responders run without mutex_.
  auto state = std::make_shared<std::pair<std::mutex, std::vector<FakeAnswer>>>();
  state->second = std::move(answers);
  auto next = std::make_shared<std::size_t>(0);
  on(method, path, [state, next](const FakeRequest&) {
    const std::lock_guard lock(state->first);
    // Also keeps size() - 1 below from wrapping around.
    if (state->second.empty()) return FakeAnswer::json(500, "");
    // Answers 503 and 200 are served as 503, 200, 200 and so on: the position keeps growing and is
    // capped at the last index.
    const std::size_t index = std::min(*next, state->second.size() - 1);
    ++*next;
    return state->second[index];
  });
}

FakeAnswer FakeAnswer::resource(std::string content, std::string content_type) {
  FakeAnswer answer;
  answer.status = kStatusLeftToServer;
  answer.body = std::move(content);
  answer.content_type = std::move(content_type);
  return answer;
}

void FakePeer::serve_resource(const std::string& path, std::string content, std::string content_type) {
  // Shared, so copying the responder per request does not copy the content; only building each
  // answer does.
  auto body = std::make_shared<const std::string>(std::move(content));
  on("GET", path, [body, content_type](const FakeRequest&) { return FakeAnswer::resource(*body, content_type); });
}

// Logs before the lookup, so requests without a route are recorded too and then get a 404. The
// responder is copied and called after the lock is released, so it may itself call on() or
// requests().
FakeAnswer FakePeer::answer(const FakeRequest& request) {
  Responder responder;
  {
    const std::lock_guard lock(mutex_);
    log_.push_back(request);
    const auto found = routes_.find(route_key(request.method, request.path));
    if (found != routes_.end()) responder = found->second;
  }
  if (!responder) return FakeAnswer::json(404, R"({"error":"no such route"})");
  return responder(request);
}

// The path is appended as it stands, so it needs its leading slash.
std::string FakePeer::url(std::string_view path) const {
  return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

std::vector<FakeRequest> FakePeer::requests() const {
  const std::lock_guard lock(mutex_);
  return log_;
}

std::size_t FakePeer::count(std::string_view method, std::string_view path) const {
  const std::lock_guard lock(mutex_);
  std::size_t total = 0;
  for (const auto& request : log_) {
    // Compares the path without its query: a request for "/a?x=1" counts under "/a".
    if (request.method == method && request.path == path) ++total;
  }
  return total;
}

// Routes stay, and scripted answers go on from where they were.
void FakePeer::clear_requests() {
  const std::lock_guard lock(mutex_);
  log_.clear();
}

platform::HttpTestRouting FakePeer::routing_for(const std::vector<std::string>& hosts) const {
  platform::HttpTestRouting routing;
  const std::uint16_t url_port = scheme_ == Scheme::https ? 443 : 80;
  for (const auto& host : hosts) routing.connect_to.push_back({host, url_port, "127.0.0.1", port_});
  if (scheme_ == Scheme::https) routing.extra_ca_file = test_ca_file();
  return routing;
}

std::string FakePeer::test_ca_file() { return cert_dir() + "/ca.pem"; }

}  // namespace velutrin::testing
