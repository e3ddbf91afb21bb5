// The production HTTP client against fake peers on loopback: what every
// network feature relies on (limits, redirects, TLS trust, ranges, streams).
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "fake_peer/fake_peer.h"
#include "platform/http.h"

namespace velutrin {
namespace {

using platform::HttpClientOptions;
using platform::HttpRequest;
using testing::FakeAnswer;
using testing::FakePeer;

// ASSERT_TRUE returns without a value, which a function with a result cannot do, so a failed
// creation is reported by EXPECT_TRUE and comes back as null.
std::unique_ptr<platform::HttpClient> client_for(HttpClientOptions options = {}) {
  auto client = platform::make_http_client(std::move(options));
  EXPECT_TRUE(client.has_value()) << client.error();
  return client ? std::move(*client) : nullptr;
}

HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

// Sends `request` (without a time limit) on another thread and cancels the
// client once it has waited `after`: what the send gave, and how long after
// the cancel it ended.
struct CancelledSend {
  Result<platform::HttpResponse> result;
  std::chrono::milliseconds took;
};
CancelledSend send_then_cancel(platform::HttpClient& client, HttpRequest request, std::chrono::milliseconds after) {
  request.total_timeout = Millis{0};
  // A value to start from, replaced by the waiting thread once its send returns.
  Result<platform::HttpResponse> result = fail(std::string("not run"));
  // The thread writes `result` through a reference, so nothing may read it before the join below.
  std::thread waiting([&] { result = client.send(request); });
  std::this_thread::sleep_for(after);
  // Read before the cancel, so time spent inside cancel_all() itself counts towards `took` as
  // well.
  const auto cancelled_at = std::chrono::steady_clock::now();
  client.cancel_all();
  waiting.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled_at);
  return {std::move(result), took};
}

TEST(HttpClient, PostSendsOnlyTheCallersHeadersAndReadsStatusReasonAndHeaders) {
  auto peer = FakePeer::start();
  ASSERT_TRUE(peer);
  FakeAnswer answer = FakeAnswer::json(201, R"({"ok":true})");
  // Sent with capitals and looked up below as "x-trace", which shows that the lookup ignores case.
  answer.headers.push_back({"X-Trace", "abc"});
  peer->script("POST", "/api/x", {answer});
  auto client = client_for();
  HttpRequest request;
  request.method = "POST";
  request.url = peer->url("/api/x");
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::string(1200 * 1024, 'a');  // past the size at which curl would add Expect
  const auto response = client->send(request);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->head.status, 201);
  EXPECT_EQ(response->head.reason, "Created");
  EXPECT_EQ(platform::find_http_header(response->head.headers, "x-trace"), "abc");
  EXPECT_EQ(response->body, R"({"ok":true})");
  const auto logged = peer->requests();
  // An ASSERT, since the lines below read logged[0]. It also shows that the client sent the POST
  // once.
  ASSERT_EQ(logged.size(), 1U);
  EXPECT_EQ(logged[0].body, request.body);
  EXPECT_EQ(logged[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(logged[0].header("Expect").has_value());
  EXPECT_FALSE(logged[0].header("Accept").has_value());
  EXPECT_FALSE(logged[0].header("User-Agent").has_value());
}

TEST(HttpClient, RedirectIsReturnedUnlessTheRequestAsksToFollowIt) {
  auto peer = FakePeer::start();
  ASSERT_TRUE(peer);
  FakeAnswer moved = FakeAnswer::json(302, "");
  // A relative target: to follow it, the client has to resolve it against the address it asked
  // for.
  moved.headers.push_back({"Location", "/target"});
  peer->script("GET", "/moved", {moved});
  peer->script("GET", "/target", {FakeAnswer::json(200, "arrived")});
  auto client = client_for();
  // The 302 comes back as an ordinary response, not as an error.
  auto not_followed = client->send(get(peer->url("/moved")));
  ASSERT_TRUE(not_followed.has_value()) << not_followed.error();
  EXPECT_EQ(not_followed->head.status, 302);
  // This has to be checked before the second request, which does reach /target.
  EXPECT_EQ(peer->count("GET", "/target"), 0U);

  auto request = get(peer->url("/moved"));
  request.follow_redirects = true;
  auto followed = client->send(request);
  ASSERT_TRUE(followed.has_value()) << followed.error();
  EXPECT_EQ(followed->head.status, 200);
  EXPECT_EQ(followed->body, "arrived");
}

TEST(HttpClient, BodyLimitRefusesDeclaredAndActualOversizeAnswers) {
  auto peer = FakePeer::start();
  ASSERT_TRUE(peer);
  peer->script("GET", "/exact", {FakeAnswer::json(200, std::string(8192, 'x'))});
  peer->script("GET", "/over", {FakeAnswer::json(200, std::string(8193, 'x'))});
  // A chunked answer declares no length, so the client can only refuse it by counting what
  // arrives. Chunks of 1000 make eight full ones, 8000 bytes, and the ninth brings the 193 that
  // pass the limit.
  FakeAnswer chunked = FakeAnswer::json(200, std::string(8193, 'x'));
  chunked.chunked = true;
  chunked.chunk_size = 1000;
  peer->script("GET", "/over-chunked", {chunked});
  // Only 5 bytes of body but 9000 declared: here the refusal can only come from the declared
  // length.
  FakeAnswer declared = FakeAnswer::json(200, "short");
  declared.declared_length = 9000;
  peer->script("GET", "/declared", {declared});

  HttpClientOptions options;
  // The limit is inclusive: the 8192 bytes of /exact pass and the 8193 of /over do not.
  options.max_body_bytes = 8192;
  auto client = client_for(options);
  auto exact = client->send(get(peer->url("/exact")));
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->body.size(), 8192U);
  for (const char* path : {"/over", "/over-chunked", "/declared"}) {
    auto refused = client->send(get(peer->url(path)));
    ASSERT_FALSE(refused.has_value()) << path;
    EXPECT_EQ(refused.error(), platform::kHttpBodyTooLarge) << path;
  }
}

TEST(HttpClient, TotalTimeLimitEndsASlowAnswer) {
  auto peer = FakePeer::start();
  ASSERT_TRUE(peer);
  FakeAnswer slow = FakeAnswer::json(200, "late");
  slow.delay = std::chrono::milliseconds(300);
  peer->script("GET", "/slow", {slow});
  HttpClientOptions options;
  // The peer answers after 300 ms, so a limit of 100 ms runs out while the client still waits for
  // the first byte. The limit is set on the client here; the request sets none of its own.
  options.total_timeout = std::chrono::milliseconds(100);
  auto client = client_for(options);
  auto result = client->send(get(peer->url("/slow")));
  ASSERT_FALSE(result.has_value());
  // Leaving out the first letter lets both "Timeout" and "timeout" match.
  EXPECT_NE(result.error().find("imeout"), std::string::npos) << result.error();
}

// The quit cancels what is under way: a request waiting on a silent server
// (no total limit, as an installer download has), over plain HTTP or TLS,
// ends at once, and a later request does not start.
TEST(HttpClient, CancelAllEndsAWaitingRequestAndRefusesLaterOnes) {
  for (const auto scheme : {FakePeer::Scheme::http, FakePeer::Scheme::https}) {
    SCOPED_TRACE(scheme == FakePeer::Scheme::https ? "https" : "http");
    auto peer = FakePeer::start(scheme);
    ASSERT_TRUE(peer);
    FakeAnswer silent = FakeAnswer::json(200, "late");
    // Far longer than the 200 ms before the cancel and the 300 ms allowed after it, so an answer
    // cannot be what ends the request.
    silent.delay = std::chrono::milliseconds(3000);
    peer->script("GET", "/silent", {silent});
    HttpClientOptions options;
    std::string url = peer->url("/silent");
    if (scheme == FakePeer::Scheme::https) {
      // Over TLS the request uses a host name that the routing leads to the peer, with the peer's
      // test CA trusted. A failed handshake would otherwise end the request before the cancel
      // does.
      options.test_routing = peer->routing_for({"service.velutrin.test"});
      url = "https://service.velutrin.test/silent";
    }
    auto client = client_for(options);
    // The 200 ms let the request connect and reach the peer, so that the cancel meets it waiting
    // for an answer.
    const auto [result, took] = send_then_cancel(*client, get(url), std::chrono::milliseconds(200));
    // At once: not at curl's next progress call, which comes about a second
    // later while the server is silent.
    EXPECT_LT(took, std::chrono::milliseconds(300));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "the request was cancelled");
    // The same client is used again: the cancel lasts, and a new send gets the same error.
    EXPECT_EQ(client->send(get(url)).error(), "the request was cancelled");
  }
}

// A cancel ends a request in its name lookup too: behind a name server that
// never answers, the system's resolver waits about ten seconds, and the
// request must not wait with it. Runs where with_silent_name_server.py put it.
TEST(HttpClient, CancelAllEndsARequestInItsNameLookup) {
  if (std::getenv("VELUTRIN_TEST_SILENT_NAME_SERVER") == nullptr) GTEST_SKIP() << "no silent name server";
  // No test routing here, so the name really goes to the system's resolver.
  auto client = client_for();
  const auto [result, took] =
      send_then_cancel(*client, get("http://lookup.velutrin.test/silent"), std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::milliseconds(300)) << "the cancel waited " << took.count() << " ms for the name lookup";
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the request was cancelled");
}

TEST(HttpClient, ConnectionRefusedIsAnError) {
  // Declared outside the block so that it outlives the peer. The peer is destroyed at the end of
  // the block, and the address then names a port where it no longer listens.
  std::string url;
  {
    auto peer = FakePeer::start();
    ASSERT_TRUE(peer);
    url = peer->url("/gone");
  }
  auto client = client_for();
  auto result = client->send(get(url));
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().empty());
}

TEST(HttpClient, RangedAndStreamedDownload) {
  auto peer = FakePeer::start();
  ASSERT_TRUE(peer);
  std::string content;
  // A repeating alphabet makes a wrong offset visible: byte 1000 is 'a' + 1000 % 26, that is 'm',
  // and the bytes next to it differ.
  for (int i = 0; i < 10000; ++i) content.push_back(static_cast<char>('a' + i % 26));
  peer->serve_resource("/files/model.zip", content);
  auto client = client_for();

  auto request = get(peer->url("/files/model.zip"));
  // No end means up to the last byte: 10000 - 1000 leaves the 9000 bytes expected below.
  request.range = platform::HttpByteRange{1000, std::nullopt};
  std::string received;
  int chunks = 0;
  std::optional<platform::HttpResponseHead> seen_head;
  platform::HttpStreamHandler handler;
  handler.on_head = [&](const platform::HttpResponseHead& head) {
    // Copied, so that it can be compared after the stream has ended.
    seen_head = head;
    return true;
  };
  handler.on_body = [&](std::string_view chunk) {
    ++chunks;
    received.append(chunk);
    return true;
  };
  auto head = client->stream(request, handler);
  // stream() gives back only the head; the body has gone to on_body piece by piece.
  ASSERT_TRUE(head.has_value()) << head.error();
  EXPECT_EQ(head->status, 206);
  ASSERT_TRUE(seen_head.has_value());
  EXPECT_EQ(seen_head->content_length, 9000U);
  EXPECT_EQ(platform::find_http_header(head->headers, "Content-Range"), "bytes 1000-9999/10000");
  EXPECT_EQ(received, content.substr(1000));
  // How the body is cut into chunks depends on the transport, so only the joined text is compared
  // exactly.
  EXPECT_GE(chunks, 1);

  // Both ends are inclusive: 10 to 19 is ten bytes, hence substr(10, 10).
  request.range = platform::HttpByteRange{10, 19};
  auto bounded = client->send(request);
  ASSERT_TRUE(bounded.has_value()) << bounded.error();
  EXPECT_EQ(bounded->body, content.substr(10, 10));

  // A receiver that stops the stream ends the request with an error.
  request.range.reset();
  // on_head still returns true, so it is the first piece of body that stops the stream.
  handler.on_body = [](std::string_view) { return false; };
  EXPECT_FALSE(client->stream(request, handler).has_value());
}

TEST(HttpClient, TlsPeerIsReachedUnderTheProductionHostNameWithTheTestCa) {
  auto peer = FakePeer::start(FakePeer::Scheme::https);
  ASSERT_TRUE(peer);
  peer->script("GET", "/hello", {FakeAnswer::json(200, "secure")});
  const std::string host = "updates1.velutrin.test";

  HttpClientOptions trusted;
  trusted.test_routing = peer->routing_for({host});
  auto client = client_for(trusted);
  auto response = client->send(get("https://" + host + "/hello"));
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->body, "secure");

  // Without the test CA the certificate is refused: verification is on.
  HttpClientOptions untrusted;
  untrusted.test_routing = peer->routing_for({host});
  // The routing stays, so the request still goes to the peer and only the missing CA can make the
  // difference.
  untrusted.test_routing->extra_ca_file.clear();
  auto refused = client_for(untrusted)->send(get("https://" + host + "/hello"));
  EXPECT_FALSE(refused.has_value());

  // A name the certificate does not cover is refused even with the CA.
  HttpClientOptions wrong_name;
  wrong_name.test_routing = peer->routing_for({"elsewhere.example"});
  auto mismatch = client_for(wrong_name)->send(get("https://elsewhere.example/hello"));
  EXPECT_FALSE(mismatch.has_value());
  // Just the trusted request was logged: the two refused ones failed in the handshake, before any
  // HTTP was sent.
  EXPECT_EQ(peer->count("GET", "/hello"), 1U);
}

TEST(HttpClient, FollowedRedirectNeverLeavesHttps) {
  auto secure = FakePeer::start(FakePeer::Scheme::https);
  auto plain = FakePeer::start();
  ASSERT_TRUE(secure && plain);
  FakeAnswer downgrade = FakeAnswer::json(302, "");
  // A live address that would answer 200, so a failure below does not come from an unreachable
  // target.
  downgrade.headers.push_back({"Location", plain->url("/plain")});
  secure->script("GET", "/start", {downgrade});
  plain->script("GET", "/plain", {FakeAnswer::json(200, "clear text")});
  HttpClientOptions options;
  options.test_routing = secure->routing_for({"service.velutrin.test"});
  auto request = get("https://service.velutrin.test/start");
  request.follow_redirects = true;
  // The blocked redirect is an error; the 302 is not handed back as a response.
  EXPECT_FALSE(client_for(options)->send(request).has_value());
  EXPECT_EQ(plain->count("GET", "/plain"), 0U);
}

TEST(HttpClient, RangePastTheEndIsRefusedByTheResourceServer) {
  auto peer = FakePeer::start();
  ASSERT_TRUE(peer);
  peer->serve_resource("/files/model.zip", std::string(100, 'z'));
  auto request = get(peer->url("/files/model.zip"));
  // Offsets start at 0, so the last byte of a 100-byte file is 99 and 100 is the first offset past
  // the end.
  request.range = platform::HttpByteRange{100, std::nullopt};
  auto response = client_for()->send(request);
  // A 416 is still an answer from the server, so the send succeeds and the status tells the
  // outcome.
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->head.status, 416);
}

TEST(HttpClient, HeaderInjectionIsRefused) {
  auto client = client_for();
  auto request = get("http://127.0.0.1:1/");
  // Written out as it stands, the CR LF would end the X-Bad line and turn "Injected: yes" into a
  // header of its own.
  request.headers.push_back({"X-Bad", "a\r\nInjected: yes"});
  EXPECT_FALSE(client->send(request).has_value());
}

}  // namespace
}  // namespace velutrin
