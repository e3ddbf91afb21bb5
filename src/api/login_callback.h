// The browser's return to the sign-in listener: reading the one request,
// checking its state, and the page the browser is shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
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
// Where a wait for the browser's return ends: the listener comes back with
// the outcome, once.
using CallbackServed = std::function<void(std::unique_ptr<platform::LoopbackListener> listener, Result<std::string>)>;

// Waits through `waiter` for connections on `listener` until `deadline`
// (monotonic, on `clock`, which outlives the wait); the wait between
// connections holds no thread. Each connection is read on a worker started
// through `spawn`: until the first line break, 4,096 bytes, the end of the
// stream or the read limit; what it asked is answered and it is closed. The
// first request that carries `expected_state` ends the wait with its
// outcome; a connection without one is left behind. No such request by the
// deadline is "Время входа истекло. Попробуйте ещё раз.". A cancelled
// listener or a stopped waiter ends the wait with the accept failure text,
// a worker that cannot start or is dropped unrun with kLoopbackWaitCancelled.
void serve_login_callback(platform::ConnectionWaiter& waiter, std::unique_ptr<platform::LoopbackListener> listener,
                          std::string expected_state, const Clock& clock, Millis deadline, CallbackTimings timings,
                          BlockingSpawn spawn, CallbackServed served);

// One connection of those: the outcome when its request carries
// `expected_state`, nothing when it is no return from this sign-in.
[[nodiscard]] std::optional<Result<std::string>> serve_callback_connection(platform::LoopbackConnection& connection,
                                                                           std::string_view expected_state,
                                                                           const Clock& clock, Millis deadline,
                                                                           CallbackTimings timings);

extern const std::string_view kSignInTimedOut;

}  // namespace velutrin::api
