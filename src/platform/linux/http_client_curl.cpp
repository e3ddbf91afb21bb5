// The HTTP(S) client on libcurl. One easy handle per request keeps requests
// independent; connections are not reused between requests, which suits the
// few, spaced requests the program makes.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/http.h"

namespace velutrin::platform {
namespace {

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

struct CurlMultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

void append(CurlList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown != nullptr) {
    (void)list.release();
    list.reset(grown);
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// State of one transfer, shared with curl's callbacks.
struct Transfer {
  const HttpStreamHandler* handler{nullptr};
  HttpResponseHead head;
  bool head_delivered{false};
  bool stopped_by_receiver{false};

  // Header lines arrive one by one; a status line starts a new answer (a
  // redirect or an interim 1xx answer came before it).
  void header_line(std::string_view line) {
    line = trim(line);
    if (line.starts_with("HTTP/")) {
      head = HttpResponseHead{};
      const auto space = line.find(' ');
      if (space == std::string_view::npos) return;
      std::string_view rest = line.substr(space + 1);
      int status = 0;
      std::from_chars(rest.data(), rest.data() + rest.size(), status);
      head.status = status;
      const auto reason_start = rest.find(' ');
      if (reason_start != std::string_view::npos) head.reason = std::string(trim(rest.substr(reason_start + 1)));
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return;
    HttpHeader header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))};
    head.headers.push_back(std::move(header));
  }

  // Called before the first body byte (or at the end of a body-less answer).
  bool deliver_head(CURL* handle) {
    if (head_delivered) return true;
    head_delivered = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    if (handler->on_head && !handler->on_head(head)) {
      stopped_by_receiver = true;
      return false;
    }
    return true;
  }
};

struct TransferContext {
  Transfer* transfer;
  CURL* handle;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* context = static_cast<TransferContext*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  // The empty line ends a header block. The head goes to the receiver with
  // the first body byte (or at the end): only then is it certain that curl
  // does not follow this answer to another one.
  if (trim(line).empty()) return bytes;
  context->transfer->header_line(line);
  return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* context = static_cast<TransferContext*>(user);
  const std::size_t bytes = size * count;
  Transfer& transfer = *context->transfer;
  if (!transfer.deliver_head(context->handle)) return 0;  // 0 aborts the transfer
  if (bytes == 0) return 0;
  if (transfer.handler->on_body && !transfer.handler->on_body(std::string_view(data, bytes))) {
    transfer.stopped_by_receiver = true;
    return 0;
  }
  return bytes;
}

std::string curl_error_text(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && detail[0] != '\0') {
    text += ": ";
    std::string_view trimmed = trim(detail);
    text += trimmed;
  }
  return text;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientOptions options) : options_(std::move(options)) {}

  [[nodiscard]] const HttpClientOptions& options() const override { return options_; }

  void cancel_all() override {
    cancelled_.store(true);
    const std::lock_guard lock(running_mutex_);
    for (CURLM* multi : running_) curl_multi_wakeup(multi);
  }

  Result<HttpResponseHead> stream(const HttpRequest& request, const HttpStreamHandler& handler) override {
    if (cancelled_.load()) return fail(std::string(cancelled_text));
    CurlHandle handle(curl_easy_init());
    if (!handle) return fail("cannot create an HTTP request");
    CURL* curl = handle.get();

    Transfer transfer;
    transfer.handler = &handler;
    TransferContext context{&transfer, curl};
    char error_detail[CURL_ERROR_SIZE] = {};

    const bool secure_origin = request.url.starts_with("https://");
    if (!secure_origin && !request.url.starts_with("http://")) return fail("unsupported URL: " + request.url);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A request ended during its name lookup lets the resolver's thread run
    // out on its own instead of waiting for it: behind a name server that
    // never answers, that wait is the resolver's whole time (about ten
    // seconds), and a cancel at quit must end the request at once. The
    // thread frees what it holds when its lookup returns.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_detail);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    const Millis total = request.total_timeout.value_or(options_.total_timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    if (request.stall_timeout) {
      // Below one byte per second for the whole stall time: curl counts in seconds.
      const auto seconds = std::max<long>(1, static_cast<long>((request.stall_timeout->count() + 999) / 1000));
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    // Bodies are handed over exactly as the server sent them.
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_TRANSFER_DECODING, 1L);

    if (request.follow_redirects) {
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure_origin ? "https" : "http,https");
    } else {
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }

    CurlList connect_to;
    if (options_.test_routing) {
      for (const auto& route : options_.test_routing->connect_to) {
        append(connect_to, route.host + ":" + std::to_string(route.port) + ":" + route.address + ":" +
                               std::to_string(route.target_port));
      }
      if (connect_to) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to.get());
      if (!options_.test_routing->extra_ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options_.test_routing->extra_ca_file.c_str());
      }
    }

    if (request.method == "GET") {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
      if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.method != "GET" && request.method != "HEAD") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    CurlList headers;
    // An empty value removes a header curl would add by itself.
    append(headers, "Expect:");
    append(headers, "Accept:");
    if (request.method != "GET" && request.method != "HEAD" &&
        !find_http_header(request.headers, "Content-Type").has_value()) {
      append(headers, "Content-Type:");
    }
    for (const auto& header : request.headers) {
      if (header.name.find_first_of(":\r\n") != std::string::npos ||
          header.value.find_first_of("\r\n") != std::string::npos) {
        return fail("invalid request header: " + header.name);
      }
      append(headers, header.name + ": " + header.value);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    std::string range_text;
    if (request.range) {
      range_text = std::to_string(request.range->first) + "-";
      if (request.range->last) range_text += std::to_string(*request.range->last);
      curl_easy_setopt(curl, CURLOPT_RANGE, range_text.c_str());
    }

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    // curl asks this several times a second, also while it waits for a
    // silent server, so a cancel ends the wait at once.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancelled_);

    const CURLcode code = perform(curl);
    if (cancelled_.load()) return fail(std::string(cancelled_text));
    if (transfer.stopped_by_receiver) return fail("the transfer was stopped by its receiver");
    if (code != CURLE_OK) return fail(curl_error_text(code, error_detail));
    if (!transfer.deliver_head(curl)) return fail("the transfer was stopped by its receiver");
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    transfer.head.status = static_cast<int>(status);
    return transfer.head;
  }

 private:
  static constexpr std::string_view cancelled_text = "the request was cancelled";

  // A transfer under way, reachable by cancel_all while it runs.
  class Running {
   public:
    Running(CurlHttpClient& client, CURLM* multi) : client_(client), multi_(multi) {
      const std::lock_guard lock(client_.running_mutex_);
      client_.running_.push_back(multi_);
    }
    ~Running() {
      const std::lock_guard lock(client_.running_mutex_);
      std::erase(client_.running_, multi_);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    CurlHttpClient& client_;
    CURLM* multi_;
  };

  // Runs one transfer on a multi handle of its own: its wait for the peer
  // is one that cancel_all wakes at once. curl's progress calls alone come
  // about a second apart while a peer is silent, too slow for a quit.
  CURLcode perform(CURL* curl) {
    const CurlMulti multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    {
      const Running running(*this, multi.get());
      bool done = false;
      while (!done) {
        int still_running = 0;
        if (curl_multi_perform(multi.get(), &still_running) != CURLM_OK) {
          result = CURLE_FAILED_INIT;
          break;
        }
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
          if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
            done = true;
          }
        }
        if (done || still_running == 0) break;
        // Checked after each wake: a cancel that came before this transfer
        // was listed has no wake-up of its own.
        if (cancelled_.load()) {
          result = CURLE_ABORTED_BY_CALLBACK;
          break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK) {
          result = CURLE_FAILED_INIT;
          break;
        }
      }
    }
    curl_multi_remove_handle(multi.get(), curl);
    return result;
  }

  // The longest a poll sleeps between curl's own checks of its time limits.
  static constexpr int kPollSliceMs = 1000;

  static int on_progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
  }

  HttpClientOptions options_;
  std::atomic<bool> cancelled_{false};
  std::mutex running_mutex_;
  std::vector<CURLM*> running_;
};

}  // namespace

void initialize_http() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<std::unique_ptr<HttpClient>> make_http_client(HttpClientOptions options) {
  initialize_http();
  if (options.connect_timeout.count() <= 0 || options.total_timeout.count() < 0) {
    return fail("invalid HTTP time limits");
  }
  return std::unique_ptr<HttpClient>(std::make_unique<CurlHttpClient>(std::move(options)));
}

}  // namespace velutrin::platform
