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

namespace {

struct CallbackWait {
  platform::ConnectionWaiter& waiter;
  std::string expected_state;
  const Clock& clock;
  Millis deadline;
  CallbackTimings timings;
  BlockingSpawn spawn;
  CallbackServed served;
};

// The listener while a worker serves one of its connections: it goes back
// with the outcome, or, when the worker's task is dropped unrun at quit,
// with kLoopbackWaitCancelled, so the one who started the wait always gets
// it back.
class ListenerOnWorker {
 public:
  ListenerOnWorker(std::shared_ptr<const CallbackWait> wait, std::unique_ptr<platform::LoopbackListener> listener)
      : wait_(std::move(wait)), listener_(std::move(listener)) {}
  ~ListenerOnWorker() {
    if (listener_) wait_->served(std::move(listener_), fail(std::string(platform::kLoopbackWaitCancelled)));
  }
  ListenerOnWorker(const ListenerOnWorker&) = delete;
  ListenerOnWorker& operator=(const ListenerOnWorker&) = delete;
  std::unique_ptr<platform::LoopbackListener> take() { return std::move(listener_); }

 private:
  std::shared_ptr<const CallbackWait> wait_;
  std::unique_ptr<platform::LoopbackListener> listener_;
};

void await_connection(const std::shared_ptr<const CallbackWait>& wait,
                      std::unique_ptr<platform::LoopbackListener> listener) {
  const Millis left = std::max(Millis(0), wait->deadline - wait->clock.monotonic());
  wait->waiter.wait_for_connection(
      std::move(listener), left,
      [wait](std::unique_ptr<platform::LoopbackListener> returned, platform::ConnectionWaiter::Accepted accepted) {
        // The wait ended without a connection: quick enough for the
        // waiter's thread.
        if (!accepted) {
          wait->served(std::move(returned), fail("Не удалось принять ответ сайта: " + accepted.error()));
          return;
        }
        if (!*accepted) {
          wait->served(std::move(returned), fail(std::string(kSignInTimedOut)));
          return;
        }
        // Reading the request (and, after it, exchanging the code) may take
        // seconds: a worker does it.
        auto connection = std::shared_ptr<platform::LoopbackConnection>(std::move(**accepted));
        // A worker that cannot start drops its task, and with it the last
        // hold on `on_worker`, which hands the listener back as cancelled.
        auto on_worker = std::make_shared<ListenerOnWorker>(wait, std::move(returned));
        (void)wait->spawn([wait, connection, on_worker] {
          auto outcome =
              serve_callback_connection(*connection, wait->expected_state, wait->clock, wait->deadline, wait->timings);
          // A connection without this sign-in's state: the wait goes on,
          // without a thread, until the deadline.
          if (!outcome) {
            await_connection(wait, on_worker->take());
            return;
          }
          wait->served(on_worker->take(), std::move(*outcome));
        });
      });
}

}  // namespace

void serve_login_callback(platform::ConnectionWaiter& waiter, std::unique_ptr<platform::LoopbackListener> listener,
                          std::string expected_state, const Clock& clock, Millis deadline, CallbackTimings timings,
                          BlockingSpawn spawn, CallbackServed served) {
  // A connection that brings no request line, or a request without this
  // sign-in's state (a port scan, security software, a browser's spare
  // connection, an old tab), says nothing about this sign-in: it is answered
  // when it asked something, and the listener waits on for the browser's
  // real return until the deadline.
  await_connection(std::make_shared<const CallbackWait>(CallbackWait{waiter, std::move(expected_state), clock, deadline,
                                                                     timings, std::move(spawn), std::move(served)}),
                   std::move(listener));
}

}  // namespace velutrin::api
