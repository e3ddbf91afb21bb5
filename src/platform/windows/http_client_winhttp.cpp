// The HTTP(S) client on WinHTTP. Each request has its own connection and
// request handles, so one client may serve several threads; a request runs
// on its caller's thread, which starts each step asynchronously and waits
// for its completion or for the client's cancel, whichever comes first. Only
// that thread ever touches the request's handles: a cancel wakes it, it
// closes them itself and waits until WinHTTP has let go of them, as
// WinHTTP's documentation asks (a handle closed from another thread could be
// reused by the next one opened while the request's thread still called it).
// WinHTTP verifies certificates and never sends Expect: 100-continue by
// itself; it has no total time limit, so the limit is enforced here by
// shrinking every per-step limit to the time that is left.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>

#include "platform/http.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

struct InternetCloser {
  void operator()(HINTERNET handle) const {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};
using Internet = std::unique_ptr<void, InternetCloser>;

std::string error_text(std::string_view what, DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      return std::string(what) + ": Timeout was reached";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return std::string(what) + ": could not connect to the server";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return std::string(what) + ": could not resolve the host name";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return std::string(what) + ": the server's certificate was not accepted";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return std::string(what) + ": the connection was broken";
    default:
      return std::string(what) + ": WinHTTP error " + std::to_string(error);
  }
}

std::string error_text(std::string_view what) { return error_text(what, GetLastError()); }

// One request's asynchronous steps as its thread sees them: WinHTTP's
// callback records each completion and wakes the thread. It holds what
// WinHTTP may still write or read after the thread has stopped waiting (a
// step under way at a cancel completes later): the read buffer and a copy of
// the request body. So it belongs to WinHTTP once the callback is set, and
// the callback frees it when WinHTTP reports the request handle closed, the
// handle's last report.
struct AsyncSteps {
  explicit AsyncSteps(std::string request_body)
      : done(CreateEventW(nullptr, FALSE, FALSE, nullptr)), body(std::move(request_body)) {}
  ~AsyncSteps() {
    if (done != nullptr) CloseHandle(done);
  }
  AsyncSteps(const AsyncSteps&) = delete;
  AsyncSteps& operator=(const AsyncSteps&) = delete;

  HANDLE done;     // a step completed (auto-reset)
  DWORD error{0};  // of the last step; 0 when it succeeded
  DWORD count{0};  // bytes available or read by the last step
  std::string body;
  std::string buffer = std::string(16 * 1024, '\0');
};

void CALLBACK on_request_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
  auto* steps = reinterpret_cast<AsyncSteps*>(context);
  if (steps == nullptr) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      steps->error = 0;
      SetEvent(steps->done);
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      steps->error = 0;
      steps->count = information != nullptr ? *static_cast<const DWORD*>(information) : 0;
      SetEvent(steps->done);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      steps->error = 0;
      steps->count = length;
      SetEvent(steps->done);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(information);
      steps->error = result != nullptr && result->dwError != 0 ? result->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
      SetEvent(steps->done);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      delete steps;  // NOLINT: owned by WinHTTP since the callback was set
      break;
    default:
      break;
  }
}

constexpr DWORD request_callbacks = WINHTTP_CALLBACK_FLAG_SENDREQUEST_COMPLETE | WINHTTP_CALLBACK_FLAG_HEADERS_AVAILABLE |
                                    WINHTTP_CALLBACK_FLAG_DATA_AVAILABLE | WINHTTP_CALLBACK_FLAG_READ_COMPLETE |
                                    WINHTTP_CALLBACK_FLAG_REQUEST_ERROR | WINHTTP_CALLBACK_FLAG_HANDLES;

std::optional<std::wstring> query_string(HINTERNET request, DWORD info) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

std::vector<HttpHeader> parse_raw_headers(std::string_view raw) {
  std::vector<HttpHeader> headers;
  std::size_t start = 0;
  bool first = true;
  while (start < raw.size()) {
    std::size_t end = raw.find("\r\n", start);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view line = raw.substr(start, end - start);
    start = end + 2;
    if (first) {  // the status line
      first = false;
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return headers;
}

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient(HttpClientOptions options, Internet session) : options_(std::move(options)), session_(std::move(session)) {}

  [[nodiscard]] const HttpClientOptions& options() const override { return options_; }

  // Wakes every request's thread, which ends its request itself; no handle
  // is touched here.
  void cancel_all() override { SetEvent(cancel_.get()); }

  Result<HttpResponseHead> stream(const HttpRequest& request, const HttpStreamHandler& handler) override {
    const Millis total = request.total_timeout.value_or(options_.total_timeout);
    const Millis started = clock_.monotonic();
    const auto remaining = [&]() -> int {
      if (total.count() == 0) return 0;  // 0 means "no limit" to WinHTTP
      const auto left = total - (clock_.monotonic() - started);
      return static_cast<int>(std::max<Millis::rep>(left.count(), 1));
    };
    const auto out_of_time = [&] { return total.count() != 0 && clock_.monotonic() - started >= total; };

    const std::wstring url = windows::to_wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return fail("invalid URL: " + request.url);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (!secure && parts.nScheme != INTERNET_SCHEME_HTTP) return fail("unsupported URL: " + request.url);
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    INTERNET_PORT port = parts.nPort;
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    std::vector<HttpHeader> extra_headers = request.headers;
    if (options_.test_routing) {
      if (!options_.test_routing->extra_ca_file.empty()) {
        return fail("an extra certificate authority is not supported by this HTTP client");
      }
      const std::string host_text = windows::from_wide(host);
      for (const auto& route : options_.test_routing->connect_to) {
        if (route.host == host_text && route.port == port) {
          // The Host header keeps the name of the URL.
          const bool default_port = port == (secure ? 443 : 80);
          extra_headers.push_back({"Host", default_port ? host_text : host_text + ":" + std::to_string(port)});
          host = windows::to_wide(route.address);
          port = route.target_port;
          break;
        }
      }
    }

    if (cancelled()) return fail(std::string(cancelled_text));
    Internet connection(WinHttpConnect(session_.get(), host.c_str(), port, 0));
    if (!connection) return fail(error_text("cannot connect"));
    const std::wstring method = windows::to_wide(request.method);
    const InFlight handle(WinHttpOpenRequest(connection.get(), method.c_str(), path.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             secure ? WINHTTP_FLAG_SECURE : 0),
                          request.body);
    if (!handle.get()) return fail(error_text("cannot create the request"));
    if (!handle.watched()) return fail(error_text("cannot watch the request"));
    HINTERNET req = handle.get();
    AsyncSteps& steps = handle.steps();
    const auto failure = [this](std::string_view what) -> Result<HttpResponseHead> {
      if (cancelled()) return fail(std::string(cancelled_text));
      return fail(error_text(what));
    };
    // Waits for the step just started; its failure, a cancel or the step's
    // limit (0: none) ends the request.
    const auto finish = [&](BOOL step_started, std::string_view what, int limit) -> std::optional<std::string> {
      if (!step_started) {
        if (cancelled()) return std::string(cancelled_text);
        return error_text(what);
      }
      const std::array<HANDLE, 2> waits{steps.done, cancel_.get()};
      const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE,
                                                limit == 0 ? INFINITE : static_cast<DWORD>(limit));
      if (woke == WAIT_OBJECT_0 + 1) return std::string(cancelled_text);
      if (woke == WAIT_TIMEOUT) return error_text(what, ERROR_WINHTTP_TIMEOUT);
      if (woke != WAIT_OBJECT_0) return error_text(what, GetLastError());
      if (steps.error != 0) {
        if (cancelled()) return std::string(cancelled_text);
        return error_text(what, steps.error);
      }
      return std::nullopt;
    };
    // Per request, so one client can serve several threads.
    // Waiting for the answer and for each piece of its body: the total
    // limit's rest, or the stall limit when that is shorter (or the only one).
    const auto receive_limit = [&]() -> int {
      const int left = remaining();
      if (!request.stall_timeout) return left;
      const int stall = static_cast<int>(std::max<Millis::rep>(request.stall_timeout->count(), 1));
      return left == 0 ? stall : std::min(left, stall);
    };
    WinHttpSetTimeouts(req, remaining(), static_cast<int>(options_.connect_timeout.count()), remaining(),
                       receive_limit());
    if (request.stall_timeout) {
      // The wait for the answer's head has a limit of its own.
      DWORD head_limit = static_cast<DWORD>(receive_limit());
      WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_limit, sizeof head_limit);
    }

    DWORD redirect_policy = request.follow_redirects ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                                     : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req, WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy, sizeof redirect_policy);
    if (request.follow_redirects) {
      DWORD max_redirects = 5;
      WinHttpSetOption(req, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &max_redirects, sizeof max_redirects);
    }
    DWORD no_decompression = 0;
    WinHttpSetOption(req, WINHTTP_OPTION_DECOMPRESSION, &no_decompression, sizeof no_decompression);

    std::wstring header_block;
    for (const auto& header : extra_headers) {
      if (header.name.find_first_of(":\r\n") != std::string::npos ||
          header.value.find_first_of("\r\n") != std::string::npos) {
        return fail("invalid request header: " + header.name);
      }
      header_block += windows::to_wide(header.name + ": " + header.value + "\r\n");
    }
    if (request.range) {
      std::string range = "Range: bytes=" + std::to_string(request.range->first) + "-";
      if (request.range->last) range += std::to_string(*request.range->last);
      header_block += windows::to_wide(range + "\r\n");
    }
    if (!header_block.empty() &&
        !WinHttpAddRequestHeaders(req, header_block.c_str(), static_cast<DWORD>(header_block.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return failure("cannot set the request headers");
    }

    // The body sent is the steps' copy: a cancelled send may still read it
    // after this returns.
    const DWORD body_size = static_cast<DWORD>(steps.body.size());
    if (auto failed = finish(
            WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                               body_size == 0 ? WINHTTP_NO_REQUEST_DATA : steps.body.data(), body_size, body_size,
                               reinterpret_cast<DWORD_PTR>(&steps)),
            "cannot send the request", remaining())) {
      return fail(std::move(*failed));
    }
    if (auto failed = finish(WinHttpReceiveResponse(req, nullptr), "no answer", receive_limit())) {
      return fail(std::move(*failed));
    }

    HttpResponseHead head;
    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
      return failure("cannot read the status");
    }
    head.status = static_cast<int>(status);
    if (auto reason = query_string(req, WINHTTP_QUERY_STATUS_TEXT)) head.reason = windows::from_wide(*reason);
    if (auto raw = query_string(req, WINHTTP_QUERY_RAW_HEADERS_CRLF)) head.headers = parse_raw_headers(windows::from_wide(*raw));
    if (auto length = find_http_header(head.headers, "Content-Length")) {
      std::uint64_t value = 0;
      const auto parsed = std::from_chars(length->data(), length->data() + length->size(), value);
      if (parsed.ec == std::errc() && parsed.ptr == length->data() + length->size()) head.content_length = value;
    }
    if (handler.on_head && !handler.on_head(head)) return fail("the transfer was stopped by its receiver");

    for (;;) {
      if (out_of_time()) return fail("reading the answer: Timeout was reached");
      int left = receive_limit();
      WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
      if (auto failed = finish(WinHttpQueryDataAvailable(req, nullptr), "reading the answer", left)) {
        return fail(std::move(*failed));
      }
      const DWORD available = steps.count;
      if (available == 0) break;
      const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(steps.buffer.size()));
      if (auto failed = finish(WinHttpReadData(req, steps.buffer.data(), wanted, nullptr), "reading the answer", left)) {
        return fail(std::move(*failed));
      }
      const DWORD read = steps.count;
      if (read == 0) break;
      if (handler.on_body && !handler.on_body(std::string_view(steps.buffer.data(), read))) {
        return fail("the transfer was stopped by its receiver");
      }
    }
    if (out_of_time()) return fail("reading the answer: Timeout was reached");
    return head;
  }

 private:
  static constexpr std::string_view cancelled_text = "the request was cancelled";

  // A request handle with its asynchronous steps. Only the request's thread
  // holds it; at its end the handle is closed, and the steps go when
  // WinHTTP has let go of it.
  class InFlight {
   public:
    InFlight(HINTERNET request, std::string body) : request_(request) {
      if (request_ == nullptr) return;
      auto steps = std::make_unique<AsyncSteps>(std::move(body));
      if (steps->done == nullptr) return;
      DWORD_PTR context = reinterpret_cast<DWORD_PTR>(steps.get());
      if (!WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) return;
      if (WinHttpSetStatusCallback(request_, &on_request_status, request_callbacks, 0) ==
          WINHTTP_INVALID_STATUS_CALLBACK) {
        return;
      }
      steps_ = steps.release();
    }
    ~InFlight() {
      // From here on the callback owns the steps: the closing report frees
      // them, maybe before this call returns, maybe once a step still under
      // way has completed.
      if (request_ != nullptr) WinHttpCloseHandle(request_);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    [[nodiscard]] HINTERNET get() const { return request_; }
    [[nodiscard]] bool watched() const { return steps_ != nullptr; }
    [[nodiscard]] AsyncSteps& steps() const { return *steps_; }

   private:
    HINTERNET request_;
    AsyncSteps* steps_{nullptr};
  };

  [[nodiscard]] bool cancelled() const { return WaitForSingleObject(cancel_.get(), 0) == WAIT_OBJECT_0; }

  struct EventCloser {
    void operator()(HANDLE event) const {
      if (event != nullptr) CloseHandle(event);
    }
  };

  HttpClientOptions options_;
  Internet session_;
  SystemClock clock_;
  // Set once by cancel_all, for good: every request's thread waits on it.
  std::unique_ptr<void, EventCloser> cancel_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

}  // namespace

void initialize_http() {}

Result<std::unique_ptr<HttpClient>> make_http_client(HttpClientOptions options) {
  if (options.connect_timeout.count() <= 0 || options.total_timeout.count() < 0) {
    return fail("invalid HTTP time limits");
  }
  // The system's proxy settings (Windows 8.1 on); older systems and Wine
  // fall back to the WinHTTP proxy configuration.
  // Asynchronous, so a request's thread can wait for its cancel too.
  Internet session(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  if (!session) {
    session.reset(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                              WINHTTP_FLAG_ASYNC));
  }
  if (!session) return fail(error_text("cannot start WinHTTP"));
  return std::unique_ptr<HttpClient>(std::make_unique<WinHttpClient>(std::move(options), std::move(session)));
}

}  // namespace velutrin::platform
