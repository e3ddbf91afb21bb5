// The sign-in listener on the real loopback interface (Linux, and Windows
// under Wine): where it listens, what it reads, what it answers, and that it
// closes on every path.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api/login_callback.h"
#include "common/clock.h"
#include "platform/loopback_listener.h"
#include "platform/threads.h"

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

// Serves the browser's return as the sign-in does: through a connection
// waiter, each connection read on a worker of its own. `server` is set while
// the wait runs, for a test that cancels it.
Result<std::string> serve(std::unique_ptr<platform::LoopbackListener>& listener, Millis wait, Millis read_limit = 2s,
                          std::promise<std::shared_ptr<LoginCallbackServer>>* server = nullptr) {
  SystemClock clock;
  const auto spawner = platform::make_system_spawner();
  auto waiter = platform::start_connection_waiter(*spawner);
  if (!waiter) return fail(std::move(waiter.error()));
  std::mutex mutex;
  std::vector<std::thread> workers;
  std::promise<Result<std::string>> served;
  auto callback = std::make_shared<LoginCallbackServer>(
      std::move(listener), LoginCallbackServer::Setup{**waiter, kState, clock, clock.monotonic() + wait,
                                                      CallbackTimings{read_limit}, [&](std::function<void()> work) {
                                                        const std::lock_guard lock(mutex);
                                                        workers.emplace_back(std::move(work));
                                                        return ok();
                                                      }});
  if (server != nullptr) server->set_value(callback);
  callback->serve([&](Result<std::string> outcome) { served.set_value(std::move(outcome)); });
  callback.reset();
  auto outcome = served.get_future().get();
  (*waiter)->stop();
  // The wait is over: no worker starts another.
  const std::lock_guard lock(mutex);
  for (std::thread& worker : workers) worker.join();
  return outcome;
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
  EXPECT_EQ(serve(*listener, 5s), std::string("c"));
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
    std::thread server([&] { outcome = serve(*listener, 10s, 300ms); });
    Client first(port, stray.pieces, stray.read_answer);
    const std::string stray_answer = first.answer();
    if (stray.answer_holds != nullptr) {
      EXPECT_NE(stray_answer.find(stray.answer_holds), std::string::npos) << stray_answer;
    }
    Client browser(port, {"GET /callback?code=c&state=" + kState + " HTTP/1.1\r\n\r\n"});
    server.join();
    EXPECT_EQ(outcome, std::string("c"));
    EXPECT_NE(browser.answer().find("Вход выполнен"), std::string::npos);
    // Closed once served: the port takes no further request.
    EXPECT_FALSE(platform::connect_tcp("127.0.0.1", port, 2s).has_value());
  }
}

// Connections are read side by side: silent ones (a browser's spare
// connections, a scan that connects and waits) hold neither the browser's
// return nor each other, however many there are.
TEST(LoopbackCallback, SilentConnectionsDoNotHoldTheBrowsersReturn) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t port = (*listener)->port();
  Result<std::string> outcome = fail(std::string("not served"));
  std::chrono::steady_clock::time_point served_at;
  std::thread server([&] {
    outcome = serve(*listener, 10s, 5s);
    served_at = std::chrono::steady_clock::now();
  });
  std::vector<std::unique_ptr<platform::LoopbackConnection>> silent;
  for (int i = 0; i < 3; ++i) {
    auto connection = platform::connect_tcp("127.0.0.1", port, 2s);
    ASSERT_TRUE(connection.has_value());
    silent.push_back(std::move(*connection));
  }
  std::this_thread::sleep_for(100ms);
  const auto sent_at = std::chrono::steady_clock::now();
  Client browser(port, {"GET /callback?code=c&state=" + kState + " HTTP/1.1\r\n\r\n"});
  server.join();
  EXPECT_EQ(outcome, std::string("c"));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(served_at - sent_at);
  EXPECT_LT(waited, 1s) << "the browser's return waited " << waited.count() << " ms behind silent connections";
}

// The quit's cancel ends the wait at once, also while a silent connection
// is being read.
TEST(LoopbackCallback, ACancelEndsAReadInProgress) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t port = (*listener)->port();
  std::promise<std::shared_ptr<LoginCallbackServer>> serving;
  auto served_by = serving.get_future();
  Result<std::string> outcome = fail(std::string("not served"));
  std::chrono::steady_clock::time_point served_at;
  std::thread server([&] {
    outcome = serve(*listener, 10s, 5s, &serving);
    served_at = std::chrono::steady_clock::now();
  });
  auto silent = platform::connect_tcp("127.0.0.1", port, 2s);
  ASSERT_TRUE(silent.has_value());
  std::this_thread::sleep_for(200ms);
  const auto cancelled_at = std::chrono::steady_clock::now();
  served_by.get()->cancel();
  server.join();
  EXPECT_FALSE(outcome.has_value());
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(served_at - cancelled_at);
  EXPECT_LT(waited, 500ms) << "the cancel waited " << waited.count() << " ms for a read";
}

// One waiter serves every sign-in. What follows a browser's return (the
// code exchange, seconds on a slow service) runs on a worker, so a second
// sign-in's browser is answered while the first one's exchange goes on.
TEST(LoopbackCallback, WhatFollowsAReturnNeverHoldsAnotherSignInsReturn) {
  SystemClock clock;
  const auto spawner = platform::make_system_spawner();
  auto waiter = platform::start_connection_waiter(*spawner);
  ASSERT_TRUE(waiter.has_value()) << waiter.error();
  std::mutex mutex;
  std::vector<std::thread> workers;
  const BlockingSpawn spawn = [&](std::function<void()> work) {
    const std::lock_guard lock(mutex);
    workers.emplace_back(std::move(work));
    return ok();
  };
  auto first_listener = platform::listen_on_loopback();
  auto second_listener = platform::listen_on_loopback();
  ASSERT_TRUE(first_listener.has_value());
  ASSERT_TRUE(second_listener.has_value());
  const std::uint16_t first_port = (*first_listener)->port();
  const std::uint16_t second_port = (*second_listener)->port();
  const auto server = [&](std::unique_ptr<platform::LoopbackListener> listener) {
    return std::make_shared<LoginCallbackServer>(
        std::move(listener),
        LoginCallbackServer::Setup{**waiter, kState, clock, clock.monotonic() + 30s, CallbackTimings{2s}, spawn});
  };
  std::promise<void> first_exchanging;
  std::promise<Result<std::string>> second_served;
  std::shared_future<Result<std::string>> second_outcome = second_served.get_future().share();
  std::promise<bool> second_answered_meanwhile;
  server(std::move(*first_listener))->serve([&](Result<std::string> code) {
    EXPECT_EQ(code, std::string("one"));
    first_exchanging.set_value();
    // The exchange takes until the second sign-in's browser has come back
    // and been served; on the waiter's own thread that would never happen.
    second_answered_meanwhile.set_value(second_outcome.wait_for(10s) == std::future_status::ready);
  });
  server(std::move(*second_listener))->serve([&](Result<std::string> code) {
    second_served.set_value(std::move(code));
  });
  Client first_browser(first_port, {"GET /callback?code=one&state=" + kState + " HTTP/1.1\r\n\r\n"});
  first_exchanging.get_future().wait();
  Client second_browser(second_port, {"GET /callback?code=two&state=" + kState + " HTTP/1.1\r\n\r\n"});
  EXPECT_TRUE(second_answered_meanwhile.get_future().get())
      << "the second sign-in's return waited for the first one's code exchange";
  EXPECT_EQ(second_outcome.get(), std::string("two"));
  EXPECT_NE(second_browser.answer().find("Вход выполнен"), std::string::npos);
  EXPECT_NE(first_browser.answer().find("Вход выполнен"), std::string::npos);
  (*waiter)->stop();
  const std::lock_guard lock(mutex);
  for (std::thread& worker : workers) worker.join();
}

TEST(LoopbackCallback, TheSitesOwnFailureWithThisStateEndsTheSignIn) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  Client client((*listener)->port(), {"GET /callback?error=denied&state=" + kState + " HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(serve(*listener, 5s), fail("Сайт не вернул код авторизации."));
  EXPECT_NE(client.answer().find("Не удалось войти"), std::string::npos);
}

TEST(LoopbackCallback, StraysUntilTheDeadlineEndInATimeOut) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  Client stray((*listener)->port(), {"GET /callback?code=c"});  // no line end, then silence
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(serve(*listener, 1s, 300ms), fail(std::string(kSignInTimedOut)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(LoopbackCallback, NoBrowserTimesOutAndFreesThePort) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t port = (*listener)->port();
  EXPECT_EQ(serve(*listener, 200ms), fail(std::string(kSignInTimedOut)));
  EXPECT_FALSE(platform::connect_tcp("127.0.0.1", port, 2s).has_value());
}

TEST(LoopbackCallback, OnlyTheFirst4096BytesAreJudged) {
  auto listener = platform::listen_on_loopback();
  ASSERT_TRUE(listener.has_value());
  const std::string line = "GET /callback?code=c&state=" + kState + "&pad=" + std::string(5000, 'x') + " HTTP/1.1\r\n";
  Client client((*listener)->port(), {line});
  // The state lies inside the first 4,096 bytes; the line end does not.
  EXPECT_EQ(serve(*listener, 5s), std::string("c"));
}

// One waiter thread watches many listeners at once, each with its own
// deadline: a connection ends only its own wait, a deadline ends a wait with
// nothing, a cancel at once, and the stop ends every wait left and every
// later one.
TEST(ConnectionWaiter, EachWaitEndsOnceByItsOwnEvent) {
  const auto spawner = platform::make_system_spawner();
  auto waiter = platform::start_connection_waiter(*spawner);
  ASSERT_TRUE(waiter.has_value()) << waiter.error();
  struct Ended {
    platform::ConnectionWaiter::Accepted accepted;
  };
  // Open until the test ends, past every wait.
  std::vector<std::unique_ptr<platform::LoopbackListener>> listeners;
  const auto wait = [&](Millis timeout, std::uint16_t* port, platform::LoopbackListener** raw) {
    auto listener = platform::listen_on_loopback();
    EXPECT_TRUE(listener.has_value());
    if (port != nullptr) *port = (*listener)->port();
    if (raw != nullptr) *raw = listener->get();
    auto promise = std::make_shared<std::promise<Ended>>();
    auto ended = promise->get_future();
    listeners.push_back(std::move(*listener));
    (*waiter)->wait_for_connection(*listeners.back(), timeout, [promise](platform::ConnectionWaiter::Accepted accepted) {
      promise->set_value(Ended{std::move(accepted)});
    });
    return ended;
  };
  const auto error_of = [](const platform::ConnectionWaiter::Accepted& accepted) {
    return accepted ? std::string("<no error>") : accepted.error();
  };
  std::uint16_t connected_port = 0;
  platform::LoopbackListener* cancelled = nullptr;
  auto connected = wait(30s, &connected_port, nullptr);
  auto timed_out = wait(300ms, nullptr, nullptr);
  auto cancelled_wait = wait(30s, nullptr, &cancelled);
  auto left_at_stop = wait(30s, nullptr, nullptr);

  Client client(connected_port, {"GET /callback HTTP/1.1\r\n\r\n"});
  ASSERT_EQ(connected.wait_for(5s), std::future_status::ready);
  auto arrival = connected.get();
  ASSERT_TRUE(arrival.accepted.has_value()) << arrival.accepted.error();
  ASSERT_TRUE(arrival.accepted->has_value());
  auto request = (**arrival.accepted)->read_some(100, 2s);
  ASSERT_TRUE(request.has_value() && request->has_value());
  EXPECT_TRUE((*request)->starts_with("GET /callback"));
  (void)(**arrival.accepted)->write_all("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  arrival.accepted->reset();

  ASSERT_EQ(timed_out.wait_for(5s), std::future_status::ready);
  const auto timeout = timed_out.get();
  ASSERT_TRUE(timeout.accepted.has_value());
  EXPECT_FALSE(timeout.accepted->has_value());

  const auto cancelled_at = std::chrono::steady_clock::now();
  cancelled->cancel();
  ASSERT_EQ(cancelled_wait.wait_for(1s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 500ms);
  EXPECT_EQ(error_of(cancelled_wait.get().accepted), platform::kLoopbackWaitCancelled);
  EXPECT_EQ(left_at_stop.wait_for(0s), std::future_status::timeout);

  (*waiter)->stop();
  ASSERT_EQ(left_at_stop.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(error_of(left_at_stop.get().accepted), platform::kLoopbackWaitCancelled);
  auto after_stop = wait(30s, nullptr, nullptr);
  ASSERT_EQ(after_stop.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(error_of(after_stop.get().accepted), platform::kLoopbackWaitCancelled);
}

}  // namespace
}  // namespace velutrin::api
