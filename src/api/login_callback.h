// The browser's return to the sign-in listener: reading the one request,
// checking its state, and the page the browser is shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "platform/loopback_listener.h"

namespace velutrin::api {

inline constexpr std::size_t kCallbackMaxRequestBytes = 4096;

// The code of a callback request whose state matches, or the fixed text
// that says what was wrong. The code is returned as decoded, not trimmed.
[[nodiscard]] Result<std::string> parse_login_callback(std::string_view request, std::string_view expected_state);

// The code, or "Сайт не вернул код авторизации." when there is none or it is blank.
[[nodiscard]] Result<std::string> require_login_code(const std::string* code);

// The complete answer, headers and page: success, or failure with `error`.
// No value of the request ever reaches the page; the text is escaped anyway.
[[nodiscard]] std::string login_callback_response(const Result<std::string>& outcome);

[[nodiscard]] std::string html_escape(std::string_view text);

struct CallbackTimings {
  Millis read_limit{5000};  // a connected browser sends its request line at once
};

// Runs work on a worker that may wait on the network: false when it could
// not be started (the program is quitting).
using BlockingSpawn = std::function<Status(std::function<void()> work)>;

// One sign-in's listener, from open to close, and the browser's return to it.
// It waits through `waiter` for connections until `deadline` (monotonic, on
// `clock`, which outlives it); the wait between connections holds no thread.
// Each connection is read on a worker of its own, started through `spawn`,
// side by side with the others and with the wait for the next: until the
// first line break, 4,096 bytes, the end of the stream or the read limit;
// what it asked is answered and it is closed. A connection without this
// sign-in's state (a port scan, security software, a browser's spare
// connection, an old tab) says nothing about this sign-in; the first request
// that carries the state ends the wait with its outcome. No such request by
// the deadline is "Время входа истекло. Попробуйте ещё раз.". A cancel (the
// quit), a stopped waiter or a failed accept ends the wait with the accept
// failure text, a worker that cannot start with kLoopbackWaitCancelled. The
// listener closes, and every connection still being read is cut, before
// `served` is called, once, and never on the waiter's thread (it exchanges
// the code over the network, and the waiter serves every other sign-in):
// an outcome the waiter's thread settles goes to a worker.
class LoginCallbackServer : public std::enable_shared_from_this<LoginCallbackServer> {
 public:
  using Served = std::function<void(Result<std::string>)>;
  struct Setup {
    platform::ConnectionWaiter& waiter;
    std::string expected_state;
    const Clock& clock;
    Millis deadline;
    CallbackTimings timings;
    BlockingSpawn spawn;
  };

  LoginCallbackServer(std::unique_ptr<platform::LoopbackListener> listener, Setup setup)
      : listener_(std::move(listener)), setup_(std::move(setup)) {}
  LoginCallbackServer(const LoginCallbackServer&) = delete;
  LoginCallbackServer& operator=(const LoginCallbackServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::string& expected_state() const { return setup_.expected_state; }
  // Starts the wait; `served` gets the outcome.
  void serve(Served served);
  // From any thread: the wait ends at once, reads in progress too.
  void cancel();

 private:
  // Where the code runs: the waiter's own thread hands `served` on.
  enum class Caller : std::uint8_t { starter_or_worker, waiter };

  void await_connection(Caller caller);
  void arrived(platform::ConnectionWaiter::Accepted accepted);
  void read(const std::shared_ptr<platform::LoopbackConnection>& connection);
  // Records the outcome unless one was recorded; ends at once unless the
  // waiter still holds the listener, whose wait is then cancelled and ends
  // it on its return.
  void settle(Result<std::string> outcome);
  // With the mutex held, `lock` released inside: closes and answers.
  void finish(std::unique_lock<std::mutex>& lock, Caller caller);

  std::unique_ptr<platform::LoopbackListener> listener_;
  const std::uint16_t port_{listener_ ? listener_->port() : std::uint16_t{0}};
  const Setup setup_;
  std::mutex mutex_;
  Served served_;
  bool waiting_{false};  // the waiter holds the listener
  bool cancelled_{false};
  bool finished_{false};
  std::optional<Result<std::string>> outcome_;
  std::vector<std::weak_ptr<platform::LoopbackConnection>> reading_;
};

// One connection of those: the outcome when its request carries
// `expected_state`, nothing when it is no return from this sign-in.
[[nodiscard]] std::optional<Result<std::string>> serve_callback_connection(platform::LoopbackConnection& connection,
                                                                           std::string_view expected_state,
                                                                           const Clock& clock, Millis deadline,
                                                                           CallbackTimings timings);

extern const std::string_view kSignInTimedOut;

}  // namespace velutrin::api
