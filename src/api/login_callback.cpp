#include "api/login_callback.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "api/percent_coding.h"
#include "api/text_cleanup.h"
#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::api {

const std::string_view kSignInTimedOut = "Время входа истекло. Попробуйте ещё раз.";

namespace {

constexpr std::string_view kNoCode = "Сайт не вернул код авторизации.";

// Byte equality that takes as long for a near miss as for a far one.
bool same_state(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (static_cast<unsigned char>(a[i]) ^
                                                          static_cast<unsigned char>(b[i])));
  }
  return difference == 0;
}

// The pieces of `line` between runs of Unicode whitespace.
std::vector<std::string_view> split_at_whitespace(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < line.size()) {
    const std::size_t here = pos;
    const bool space = unicode::is_white_space(decode_utf8(line, pos));
    if (space && start != std::string_view::npos) {
      pieces.push_back(line.substr(start, here - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = here;
    }
  }
  if (start != std::string_view::npos) pieces.push_back(line.substr(start));
  return pieces;
}

}  // namespace

Result<std::string> require_login_code(const std::string* code) {
  if (code == nullptr || is_blank(*code)) return fail(std::string(kNoCode));
  return *code;
}

namespace {

// The request line's query, or the fixed text that says what is wrong with
// the line.
Result<std::map<std::string, std::string>> callback_query(std::string_view request) {
  std::string_view line = request.substr(0, request.find('\n'));
  if (request.find('\n') != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  if (request.empty()) return fail("Пустой callback-запрос.");
  const auto pieces = split_at_whitespace(line);
  if (pieces.size() < 2) return fail("Некорректный callback-запрос.");
  const std::string_view target = pieces[1];
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return fail(std::string(kNoCode));
  return parse_query_pairs(target.substr(question + 1));
}

// Only a request that carries this sign-in's state is the browser's return
// from it; anything else may come from anyone on the machine.
bool carries_state(std::string_view request, std::string_view expected_state) {
  const auto query = callback_query(request);
  if (!query) return false;
  const auto state = query->find("state");
  return state != query->end() && same_state(state->second, expected_state);
}

// Reads until the request line is complete: one read may hold only part of
// it. A silent peer is bounded by the read limit and the sign-in deadline.
Result<std::string> read_request_line(platform::LoopbackConnection& connection, const Clock& clock, Millis deadline,
                                      CallbackTimings timings) {
  std::string request;
  const Millis read_deadline = std::min(deadline, clock.monotonic() + timings.read_limit);
  while (request.size() < kCallbackMaxRequestBytes && request.find('\n') == std::string::npos) {
    const Millis left = read_deadline - clock.monotonic();
    if (left <= Millis(0)) break;
    auto chunk = connection.read_some(kCallbackMaxRequestBytes - request.size(), left);
    if (!chunk) return fail(std::move(chunk.error()));
    if (!*chunk || (*chunk)->empty()) break;
    request += **chunk;
  }
  if (!is_valid_utf8(request)) request = utf32_to_utf8(utf8_to_utf32(request));
  return request;
}

}  // namespace

Result<std::string> parse_login_callback(std::string_view request, std::string_view expected_state) {
  const auto query = callback_query(request);
  if (!query) return fail(query.error());
  const auto state = query->find("state");
  if (state == query->end()) return fail("Сайт не вернул state авторизации.");
  if (!same_state(state->second, expected_state)) return fail("Сайт вернул неверный state авторизации.");
  const auto code = query->find("code");
  return require_login_code(code == query->end() ? nullptr : &code->second);
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string login_callback_response(const Result<std::string>& outcome) {
  const std::string title = outcome ? "Вход выполнен" : "Не удалось войти";
  const std::string message =
      outcome ? "Можно вернуться в Velutrin. Это окно закроется автоматически." : html_escape(outcome.error());
  const std::string page =
      "<!doctype html><meta charset=\"utf-8\"><title>" + title +
      "</title><body style=\"font-family:Segoe UI,Arial,sans-serif;background:#07101b;color:#eef6ff;padding:32px\">"
      "<h1>" + title + "</h1><p>" + message +
      "</p><script>setTimeout(() => window.close(), 1200);</script></body>";
  // Content-Length counts bytes of the UTF-8 page, not characters.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

std::optional<Result<std::string>> serve_callback_connection(platform::LoopbackConnection& connection,
                                                             std::string_view expected_state, const Clock& clock,
                                                             Millis deadline, CallbackTimings timings) {
  const auto request = read_request_line(connection, clock, deadline, timings);
  if (!request) return std::nullopt;
  auto outcome = parse_login_callback(*request, expected_state);
  if (!request->empty()) (void)connection.write_all(login_callback_response(outcome));
  if (carries_state(*request, expected_state)) return outcome;
  return std::nullopt;
}

void LoginCallbackServer::serve(Served served) {
  {
    const std::lock_guard lock(mutex_);
    served_ = std::move(served);
  }
  await_connection(Caller::starter_or_worker);
}

void LoginCallbackServer::await_connection(Caller caller) {
  std::unique_lock lock(mutex_);
  if (outcome_ || cancelled_) {
    if (!outcome_) outcome_ = fail("Не удалось принять ответ сайта: " + std::string(platform::kLoopbackWaitCancelled));
    finish(lock, caller);
    return;
  }
  waiting_ = true;
  const Millis left = std::max(Millis(0), setup_.deadline - setup_.clock.monotonic());
  lock.unlock();
  // The arrival holds this server, and with it the listener, until it runs.
  setup_.waiter.wait_for_connection(*listener_, left,
                                    [self = shared_from_this()](platform::ConnectionWaiter::Accepted accepted) {
                                      self->arrived(std::move(accepted));
                                    });
}

void LoginCallbackServer::arrived(platform::ConnectionWaiter::Accepted accepted) {
  std::unique_lock lock(mutex_);
  waiting_ = false;
  // A read found the browser's return, or the wait was cancelled or failed:
  // the listener is back, so the server ends now.
  if (outcome_ || !accepted || !*accepted) {
    if (!outcome_) {
      outcome_ = !accepted ? Result<std::string>(fail("Не удалось принять ответ сайта: " + accepted.error()))
                           : Result<std::string>(fail(std::string(kSignInTimedOut)));
    }
    finish(lock, Caller::waiter);
    return;
  }
  // Reading the request (and, after it, exchanging the code) may take
  // seconds: a worker does it, and the listener waits on meanwhile.
  auto connection = std::shared_ptr<platform::LoopbackConnection>(std::move(**accepted));
  std::erase_if(reading_, [](const auto& weak) { return weak.expired(); });
  reading_.push_back(connection);
  lock.unlock();
  const Status started = setup_.spawn([self = shared_from_this(), connection] { self->read(connection); });
  if (!started) {
    settle(fail(std::string(platform::kLoopbackWaitCancelled)));
    return;
  }
  await_connection(Caller::waiter);
}

void LoginCallbackServer::read(const std::shared_ptr<platform::LoopbackConnection>& connection) {
  auto outcome =
      serve_callback_connection(*connection, setup_.expected_state, setup_.clock, setup_.deadline, setup_.timings);
  // A connection without this sign-in's state: the wait goes on.
  if (outcome) settle(std::move(*outcome));
}

void LoginCallbackServer::settle(Result<std::string> outcome) {
  std::unique_lock lock(mutex_);
  if (outcome_) return;
  outcome_ = std::move(outcome);
  // Under the lock: the listener closes only once the waiter has let it go.
  if (waiting_) {
    listener_->cancel();
    return;
  }
  finish(lock, Caller::starter_or_worker);
}

void LoginCallbackServer::cancel() {
  std::vector<std::shared_ptr<platform::LoopbackConnection>> reading;
  {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (listener_) listener_->cancel();
    for (const auto& weak : reading_) {
      if (auto connection = weak.lock()) reading.push_back(std::move(connection));
    }
  }
  for (const auto& connection : reading) connection->cancel();
}

void LoginCallbackServer::finish(std::unique_lock<std::mutex>& lock, Caller caller) {
  if (finished_) return;
  finished_ = true;
  listener_.reset();
  Served served = std::move(served_);
  served_ = nullptr;
  std::vector<std::shared_ptr<platform::LoopbackConnection>> reading;
  for (const auto& weak : reading_) {
    if (auto connection = weak.lock()) reading.push_back(std::move(connection));
  }
  reading_.clear();
  Result<std::string> outcome = std::move(*outcome_);
  lock.unlock();
  // Reads still under way end now: the sign-in is over either way.
  for (const auto& connection : reading) connection->cancel();
  if (!served) return;
  if (caller == Caller::waiter) {
    // What follows the browser's return (the code exchange, the profile)
    // waits on the network: a worker carries it, and the waiter goes on
    // serving the other sign-ins. Without a worker (the quit) the code is
    // not exchanged.
    const auto handed = setup_.spawn([served, outcome] { served(outcome); });
    if (!handed) served(outcome ? Result<std::string>(fail(std::string(platform::kLoopbackWaitCancelled))) : outcome);
    return;
  }
  served(std::move(outcome));
}

}  // namespace velutrin::api
