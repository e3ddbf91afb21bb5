// The browser's return to the sign-in listener: reading the one request,
// checking its state, and the page the browser is shown.
#pragma once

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

// Accepts connections until `deadline` (monotonic, on `clock`); of each it
// reads until the first line break, 4,096 bytes, the end of the stream or the
// read limit, answers what it asked and closes it. The first request that
// carries `expected_state` ends the wait with its outcome; a connection
// without one is left behind. No such request by the deadline is
// "Время входа истекло. Попробуйте ещё раз.".
[[nodiscard]] Result<std::string> serve_login_callback(platform::LoopbackListener& listener,
                                                       std::string_view expected_state, const Clock& clock,
                                                       Millis deadline, CallbackTimings timings);

// One connection of those: the outcome when its request carries
// `expected_state`, nothing when it is no return from this sign-in.
[[nodiscard]] std::optional<Result<std::string>> serve_callback_connection(platform::LoopbackConnection& connection,
                                                                           std::string_view expected_state,
                                                                           const Clock& clock, Millis deadline,
                                                                           CallbackTimings timings);

// "Не удалось принять ответ сайта: <error>", for a listener that failed.
[[nodiscard]] std::string accept_failure_text(std::string_view error);

extern const std::string_view kSignInTimedOut;

}  // namespace velutrin::api
