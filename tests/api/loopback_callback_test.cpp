// The sign-in listener on the real loopback interface (Linux, and Windows
// under Wine): where it listens, what it reads, what it answers, and that it
// closes on every path.
#include <gtest/gtest.h>

#include <thread>

#include "api/login_callback.h"
#include "common/clock.h"
#include "platform/loopback_listener.h"

namespace velutrin::api {
namespace {

using namespace std::chrono_literals;

const std::string kState = "0f8e0c2a-5b1d-4a7e-9c3f-2d4b6a8c0e1f";

// Connects and sends `pieces` 50 ms apart, then reads the answer to the end.
class Client {
 public:
  Client(std::uint16_t port, std::vector<std::string> pieces, bool read_answer = true) {
    thread_ = std::thread([=, this] {
      auto connection = platform::connect_tcp("127.0.0.1", port, 2s);
      if (!connection) return;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(50ms);
        (void)(*connection)->write_all(pieces[i]);
      }
      if (!read_answer) return;  // closes at once
      while (true) {
        auto chunk = (*connection)->read_some(65536, 3s);
        if (!chunk || !*chunk || (*chunk)->empty()) break;
        answer_ += **chunk;
      }
    });
  }
  ~Client() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string answer() {
    join();
    return answer_;
  }

 private:
  std::string answer_;
  std::thread thread_;
};

Result<std::string> serve(platform::LoopbackListener& listener, Millis wait, Millis read_limit = 2s) {
  SystemClock clock;
  return serve_login_callback(listener, kState, clock, clock.monotonic() + wait, CallbackTimings{read_limit});
}

TEST(LoopbackCallback, ListensOnIpv4LoopbackOnly) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value()) << listener.error().text;
  const std::uint16_t port = (*listener)->port();
  EXPECT_NE(port, 0);
  EXPECT_TRUE(platform::connect_tcp("127.0.0.1", port, 2s).has_value());
  EXPECT_FALSE(platform::connect_tcp("127.0.0.2", port, 2s).has_value());
}

TEST(LoopbackCallback, RequestLineSplitAcrossTwoWritesIsReadWhole) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  Client client((*listener)->port(), {"GET /callback?code=c&st", "ate=" + kState + " HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(serve(**listener, 5s), std::string("c"));
  const std::string answer = client.answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_NE(answer.find("Вход выполнен"), std::string::npos);
}

TEST(LoopbackCallback, StrayConnectionsDoNotEndTheSignIn) {
  // What may reach the port before the browser's return: a port scan that
  // closes at once, a spare connection that stays silent, a favicon request,
  // a line that is no request, an old tab with another sign-in's state. Each
  // is answered when it asked something and the listener waits on.
  struct Stray {
    const char* what;
    std::vector<std::string> pieces;
    bool read_answer;
    const char* answer_holds;  // nullptr: nothing asked, nothing answered
  };
  const Stray strays[] = {
      {"closes at once", {}, false, nullptr},
      {"silent, then closes", {""}, true, ""},
      {"favicon", {"GET /favicon.ico HTTP/1.1\r\n\r\n"}, true, "Сайт не вернул код авторизации."},
      {"no request", {"hello\r\n"}, true, "Некорректный callback-запрос."},
      {"another state", {"GET /callback?code=x&state=wrong HTTP/1.1\r\n\r\n"}, true,
       "Сайт вернул неверный state авторизации."},
      {"no state", {"GET /callback?code=x HTTP/1.1\r\n\r\n"}, true, "Сайт не вернул state авторизации."},
  };
  for (const auto& stray : strays) {
    SCOPED_TRACE(stray.what);
    auto listener = platform::listen_on_loopback();
    ASSERT_TRUE(listener.has_value());
    const std::uint16_t port = (*listener)->port();
    Result<std::string> outcome = fail(std::string("not served"));
    std::thread server([&] { outcome = serve(**listener, 10s, 300ms); });
    Client first(port, stray.pieces, stray.read_answer);
    const std::string stray_answer = first.answer();
    if (stray.answer_holds != nullptr) {
      EXPECT_NE(stray_answer.find(stray.answer_holds), std::string::npos) << stray_answer;
    }
    Client browser(port, {"GET /callback?code=c&state=" + kState + " HTTP/1.1\r\n\r\n"});
    server.join();
    EXPECT_EQ(outcome, std::string("c"));
    EXPECT_NE(browser.answer().find("Вход выполнен"), std::string::npos);
    listener->reset();
    // Closed with its owner: the port takes no further request.
    EXPECT_FALSE(platform::connect_tcp("127.0.0.1", port, 2s).has_value());
  }
}

TEST(LoopbackCallback, TheSitesOwnFailureWithThisStateEndsTheSignIn) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  Client client((*listener)->port(), {"GET /callback?error=denied&state=" + kState + " HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(serve(**listener, 5s), fail("Сайт не вернул код авторизации."));
  EXPECT_NE(client.answer().find("Не удалось войти"), std::string::npos);
}

TEST(LoopbackCallback, StraysUntilTheDeadlineEndInATimeOut) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  Client stray((*listener)->port(), {"GET /callback?code=c"});  // no line end, then silence
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(serve(**listener, 1s, 300ms), fail(std::string(kSignInTimedOut)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(LoopbackCallback, NoBrowserTimesOutAndFreesThePort) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t port = (*listener)->port();
  EXPECT_EQ(serve(**listener, 200ms), fail(std::string(kSignInTimedOut)));
  listener->reset();
  EXPECT_FALSE(platform::connect_tcp("127.0.0.1", port, 2s).has_value());
}

TEST(LoopbackCallback, OnlyTheFirst4096BytesAreJudged) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  const std::string line = "GET /callback?code=c&state=" + kState + "&pad=" + std::string(5000, 'x') + " HTTP/1.1\r\n";
  Client client((*listener)->port(), {line});
  // The state lies inside the first 4,096 bytes; the line end does not.
  EXPECT_EQ(serve(**listener, 5s), std::string("c"));
}

}  // namespace
}  // namespace velutrin::api
