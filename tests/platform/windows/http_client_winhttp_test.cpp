// The WinHTTP client against a small scripted HTTP server on 127.0.0.1 (plain
// HTTP: a test certificate authority cannot be handed to WinHTTP here).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"

namespace velutrin::platform {
namespace {

// Accepts connections one at a time, records each request's head and body
// and sends the scripted raw answer.
class ScriptedServer {
 public:
  ScriptedServer() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }

  void answer_with(std::string raw) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(raw);
  }
  // A peer that goes silent: waits before it answers, or keeps the
  // connection open without sending after it answered.
  void go_silent(std::chrono::milliseconds before, std::chrono::milliseconds after) {
    const std::lock_guard lock(mutex_);
    silent_before_ = before;
    silent_after_ = after;
  }
  [[nodiscard]] std::vector<std::string> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    while (!stop_) {
      const SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      std::size_t expected = std::string::npos;
      while (expected == std::string::npos || request.size() < expected) {
        const int count = recv(client, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        request.append(buffer, static_cast<std::size_t>(count));
        const auto end = request.find("\r\n\r\n");
        if (end != std::string::npos && expected == std::string::npos) {
          std::size_t body = 0;
          const auto length = request.find("Content-Length: ");
          if (length != std::string::npos && length < end) body = std::stoul(request.substr(length + 16));
          expected = end + 4 + body;
        }
      }
      std::string answer;
      std::chrono::milliseconds before{0};
      std::chrono::milliseconds after{0};
      {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        answer = answer_;
        before = silent_before_;
        after = silent_after_;
      }
      std::this_thread::sleep_for(before);
      send(client, answer.data(), static_cast<int>(answer.size()), 0);
      std::this_thread::sleep_for(after);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  SOCKET listener_{INVALID_SOCKET};
  std::uint16_t port_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string answer_;
  std::chrono::milliseconds silent_before_{0};
  std::chrono::milliseconds silent_after_{0};
  std::vector<std::string> requests_;
  std::thread thread_;
};

std::string answer(const std::string& status_line, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + status_line + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

TEST(WinHttpClient, PostReadsStatusReasonHeadersAndBody) {
  ScriptedServer server;
  server.answer_with(answer("201 Created", R"({"ok":true})", "X-Trace: abc\r\n"));
  auto client = make_http_client({});
  ASSERT_TRUE(client.has_value()) << client.error();
  HttpRequest request;
  request.method = "POST";
  request.url = server.url("/api/analytics/collect.php");
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::string(3000, 'a');
  const auto response = (*client)->send(request);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->head.status, 201);
  EXPECT_EQ(response->head.reason, "Created");
  EXPECT_EQ(find_http_header(response->head.headers, "x-trace"), "abc");
  EXPECT_EQ(response->body, R"({"ok":true})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_TRUE(requests[0].starts_with("POST /api/analytics/collect.php HTTP/1.1\r\n")) << requests[0];
  EXPECT_NE(requests[0].find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_EQ(requests[0].find("Expect:"), std::string::npos);
  EXPECT_TRUE(requests[0].ends_with(request.body));
}

TEST(WinHttpClient, RedirectIsNotFollowedAndOversizeAnswersAreRefused) {
  ScriptedServer server;
  server.answer_with(answer("302 Found", "", "Location: /elsewhere\r\n"));
  HttpClientOptions options;
  options.max_body_bytes = 8192;
  auto client = make_http_client(options);
  ASSERT_TRUE(client.has_value());
  HttpRequest request;
  request.url = server.url("/moved");
  auto moved = (*client)->send(request);
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(moved->head.status, 302);
  EXPECT_EQ(server.requests().size(), 1U);

  server.answer_with(answer("200 OK", std::string(8193, 'x')));
  auto over = (*client)->send(request);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), kHttpBodyTooLarge);
  server.answer_with(answer("200 OK", std::string(8192, 'x')));
  EXPECT_TRUE((*client)->send(request).has_value());
}

TEST(WinHttpClient, RangedStreamAndTestRouting) {
  ScriptedServer server;
  server.answer_with(answer("206 Partial Content", "klmno", "Content-Range: bytes 10-14/100\r\n"));
  const auto port = static_cast<std::uint16_t>(std::stoi(server.url("").substr(17)));
  HttpClientOptions options;
  options.test_routing = HttpTestRouting{{{"files.velutrin.test", 80, "127.0.0.1", port}}, ""};
  auto client = make_http_client(options);
  ASSERT_TRUE(client.has_value());
  HttpRequest request;
  request.url = "http://files.velutrin.test/files/model.zip";
  request.range = HttpByteRange{10, 14};
  std::string received;
  HttpStreamHandler handler;
  handler.on_body = [&](std::string_view chunk) {
    received.append(chunk);
    return true;
  };
  auto head = (*client)->stream(request, handler);
  ASSERT_TRUE(head.has_value()) << head.error();
  EXPECT_EQ(head->status, 206);
  EXPECT_EQ(received, "klmno");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_NE(requests[0].find("Range: bytes=10-14\r\n"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("Host: files.velutrin.test\r\n"), std::string::npos) << requests[0];
}

// Where a peer goes silent, for that long: before its answer, or inside
// the body after five of its hundred bytes.
struct Silence {
  const char* label;
  std::chrono::milliseconds before;
  std::chrono::milliseconds after;
};
std::array<Silence, 2> silences(std::chrono::milliseconds length) {
  return {{{"before the answer", length, std::chrono::milliseconds(0)},
           {"inside the body", std::chrono::milliseconds(0), length}}};
}

// A download from a peer that goes silent, without a total limit.
HttpRequest download_from_silent_peer(ScriptedServer& server, const Silence& silence) {
  server.answer_with("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabcde");
  server.go_silent(silence.before, silence.after);
  HttpRequest request;
  request.url = server.url("/files/model.zip");
  request.total_timeout = Millis{0};
  return request;
}

TEST(WinHttpClient, APeerThatGoesSilentEndsWithinTheStallLimit) {
  for (const auto& silence : silences(std::chrono::milliseconds(2500))) {
    SCOPED_TRACE(silence.label);
    ScriptedServer server;
    auto client = make_http_client({});
    ASSERT_TRUE(client.has_value());
    HttpRequest request = download_from_silent_peer(server, silence);
    request.stall_timeout = Millis{500};
    const auto started = std::chrono::steady_clock::now();
    const auto head = (*client)->stream(request, {});
    EXPECT_FALSE(head.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  }
}

// The quit cancels what is under way: a request waiting on a silent peer
// without a total limit ends at once, wherever it waits (for the answer, or
// inside the body), and a later one does not start. The request's own thread
// sees the cancel and closes its handles itself, so no call of that thread
// ever runs on a handle another thread closed.
TEST(WinHttpClient, CancelAllEndsAWaitingRequestAndRefusesLaterOnes) {
  for (const auto& silence : silences(std::chrono::milliseconds(4000))) {
    SCOPED_TRACE(silence.label);
    ScriptedServer server;
    auto client = make_http_client({});
    ASSERT_TRUE(client.has_value());
    const HttpRequest request = download_from_silent_peer(server, silence);
    Result<HttpResponseHead> head = fail(std::string("not run"));
    std::thread waiting([&] { head = (*client)->stream(request, {}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto cancelled_at = std::chrono::steady_clock::now();
    (*client)->cancel_all();
    waiting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::milliseconds(1500));
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error(), "the request was cancelled");
    EXPECT_EQ((*client)->stream(request, {}).error(), "the request was cancelled");
  }
}

TEST(WinHttpClient, ConnectionRefusedIsAnError) {
  std::string url;
  { url = ScriptedServer().url("/gone"); }
  auto client = make_http_client({});
  ASSERT_TRUE(client.has_value());
  HttpRequest request;
  request.url = url;
  EXPECT_FALSE((*client)->send(request).has_value());
}

}  // namespace
}  // namespace velutrin::platform
