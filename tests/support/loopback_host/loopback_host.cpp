#include "tests/support/loopback_host/loopback_host.h"

#include <httplib.h>

#include <array>
#include <random>

#include "platform/page_protocol.h"
#include "platform/page_window_ops.h"

namespace velutrin::testing {
namespace {

namespace protocol = platform::page_protocol;

constexpr std::string_view kCookieName = "velutrin_session";
constexpr std::string_view kWindowHeader = "X-Velutrin-Window";
// A comment line keeps an idle stream open. Its length comes from the text:
// a stray byte after it would prefix the next event's field name and the
// browser would drop that event.
constexpr std::string_view kKeepAlive = ": keep-alive\n\n";

// Four 32-bit words give 32 hex digits, the shape that the open route and the page script both
// match with [0-9a-f]{32}.
std::string random_token() {
  std::random_device device;
  std::array<std::uint32_t, 4> words{};
  for (auto& word : words) word = device();
  std::string token;
  static constexpr char hex[] = "0123456789abcdef";
  for (const auto word : words) {
    // Takes the highest four bits first and keeps leading zeros, so the length is fixed: the word
    // 0x1f becomes "0000001f".
    for (int shift = 28; shift >= 0; shift -= 4) token += hex[(word >> static_cast<unsigned>(shift)) & 15U];
  }
  return token;
}

// Compares without an early exit, so timing tells nothing about the secret.
bool same_secret(std::string_view a, std::string_view b) {
  // Two empty strings do not count as equal, so a request without a cookie or token matches
  // nothing. Lengths are compared openly; only the content is compared in constant time.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Bits that differ are gathered with OR, so once a byte differs the result stays nonzero to
    // the end.
    difference = static_cast<unsigned char>(difference | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  }
  return difference == 0;
}

// Finds one cookie in a header such as "a=1; velutrin_session=ab", here giving "ab". Gives an
// empty string when the name is absent, which same_secret() then refuses.
std::string cookie_value(const httplib::Request& request, std::string_view name) {
  const std::string header = request.get_header_value("Cookie");
  std::string_view rest(header);
  while (!rest.empty()) {
    const auto end = rest.find(';');
    // Without a further ';' `end` is npos, and substr then takes all that is left.
    std::string_view part = rest.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The size test comes first so that part[name.size()] is in range. The '=' keeps a longer name
    // that merely starts with this one from matching.
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    // Has to come before the next line: npos + 1 wraps to 0, which would remove nothing and loop
    // for ever.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

// The transport of the page port: POSTs chained so they arrive in send order,
// and one events stream per page load. The window token comes in the address
// fragment once and is kept for reloads of the same tab.
constexpr std::string_view kTransportScript = R"JS(
  const key = '__velutrin_window';
  const match = /^#velutrin-window=([0-9a-f]{32})$/.exec(location.hash);
  if (match) {
    sessionStorage.setItem(key, match[1]);
    history.replaceState(null, '', location.pathname + location.search);
  }
  const token = sessionStorage.getItem(key) || '';
  const source = new EventSource('/__host/events?window=' + token);
  let opened;
  let chain = new Promise((resolve) => { opened = resolve; });
  source.onopen = () => opened();
  source.onmessage = (event) => deliver(event.data);
  // Scripts the back end runs in this window (Host::eval).
  source.addEventListener('eval', (event) => { (0, eval)(event.data); });
  source.onerror = () => { if (source.readyState === EventSource.CLOSED) console.error('velutrin host stream closed'); };
  const post = (path, body) => {
    chain = chain.then(() => fetch(path, {
      method: 'POST', credentials: 'same-origin', body,
      headers: { 'Content-Type': 'text/plain;charset=UTF-8', 'X-Velutrin-Window': token },
    })).catch((error) => console.error('velutrin host request failed', error));
  };
  velutrinTransportSend = (text) => post('/__host/send', text);
  if (document.readyState === 'complete') post('/__host/loaded', '');
  else window.addEventListener('load', () => post('/__host/loaded', ''));
)JS";

}  // namespace

// Defined only here, so that the class can hold the httplib server through a pointer to a type it
// just declares.
struct LoopbackHost::Server {
  httplib::Server http;
};

LoopbackHost::LoopbackHost(platform::AssetResolver assets, Spawner& spawner, std::chrono::milliseconds keep_alive)
    : assets_(std::move(assets)),
      secret_(random_token()),
      keep_alive_(keep_alive),
      spawner_(spawner),
      server_(std::make_unique<Server>()) {}

LoopbackHost::~LoopbackHost() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex, so a stream that has just tested its wait condition cannot miss the
    // notify that follows.
    stopping_ = true;
  }
  // Wakes the event streams before the server stops; otherwise each could hold its worker until
  // keep_alive_ runs out.
  frames_changed_.notify_all();
  server_->http.stop();
  // The server's handlers use this object's members, so its thread must have ended before they are
  // destroyed.
  server_thread_.join();
}

// Binds first, since the allowed Host and Origin contain the port the system picks, then registers
// the routes, and starts the listening thread last, when the handlers are all in place.
Status LoopbackHost::start() {
  auto& http = server_->http;
  // Events streams hold a worker each; keep enough for every window of a test.
  http.new_task_queue = [] { return new httplib::ThreadPool(48); };
  http.set_keep_alive_timeout(2);
  const int bound = http.bind_to_any_port("127.0.0.1");
  if (bound <= 0) return fail("loopback host: cannot bind 127.0.0.1");
  port_ = static_cast<std::uint16_t>(bound);
  const std::string expected_host = "127.0.0.1:" + std::to_string(port_);
  const std::string expected_origin = "http://" + expected_host;

  // httplib calls this before it looks for a route. Unhandled lets the routing go on; Handled
  // sends the 403 as it is.
  http.set_pre_routing_handler([this, expected_host, expected_origin](const httplib::Request& request,
                                                                       httplib::Response& response) {
    // An exact match: "localhost" with the right port is refused too.
    const bool host_ok = request.get_header_value("Host") == expected_host;
    // Browsers leave Origin out of plain page loads, so it is checked only when present.
    const bool origin_ok = !request.has_header("Origin") || request.get_header_value("Origin") == expected_origin;
    // The open route is what hands out the cookie, so it cannot ask for it; the window token in
    // its path is checked by the route itself.
    const bool opening = request.path.starts_with("/__host/open/");
    const bool secret_ok = opening || same_secret(cookie_value(request, kCookieName), secret_);
    if (host_ok && origin_ok && secret_ok) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    response.set_content("forbidden", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });

  http.Get(R"(/__host/open/([0-9a-f]{32}))", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string token = request.matches[1];
    std::string entry;
    {
      const std::lock_guard lock(mutex_);
      if (const auto* window = find_by_token_locked(token)) entry = window->state.spec.entry;
    }
    // Reached for a token that fits no window, and also for a window whose spec names no entry
    // page.
    if (entry.empty()) {
      response.status = 404;
      return;
    }
    // HttpOnly keeps the cookie from page scripts, and SameSite=Strict keeps browsers from sending
    // it with requests that other sites cause.
    response.set_header("Set-Cookie",
                        std::string(kCookieName) + "=" + secret_ + "; Path=/; HttpOnly; SameSite=Strict");
    // Browsers do not send the fragment to the server, so the token reaches the page script
    // without appearing in the asset request.
    response.set_redirect("/" + entry + "#velutrin-window=" + token);
  });

  http.Get("/__host/port.js", [](const httplib::Request&, httplib::Response& response) {
    std::string script(protocol::port_script_head);
    // The transport calls deliver() and assigns velutrinTransportSend without declaring them, so
    // it only works between this head and tail.
    script += kTransportScript;
    script += protocol::port_script_tail;
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(script, "text/javascript");
  });

  http.Post("/__host/send", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string token = request.get_header_value(std::string(kWindowHeader));
    {
      const std::lock_guard lock(mutex_);
      // Checked here because on_page_message() drops an unknown token silently, and the page would
      // then see a 204.
      if (find_by_token_locked(token) == nullptr) {
        response.status = 403;
        return;
      }
    }
    // Called with the lock released, since it takes mutex_ itself.
    on_page_message(token, request.body);
    // Says only that the message was received; the answer travels over the event stream.
    response.status = 204;
  });

  http.Post("/__host/loaded", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string token = request.get_header_value(std::string(kWindowHeader));
    // A token that fits no window is dropped inside, so the page gets the 204 either way.
    on_page_loaded(token);
    response.status = 204;
  });

  http.Get("/__host/events", [this](const httplib::Request& request, httplib::Response& response) {
    // EventSource cannot set request headers, so the token comes as a query parameter here and not
    // in kWindowHeader.
    const std::string token = request.get_param_value("window");
    std::uint64_t generation = 0;
    {
      const std::lock_guard lock(mutex_);
      auto* window = find_by_token_locked(token);
      if (window == nullptr) {
        response.status = 403;
        return;
      }
      // A new stream is a new page load: frames of the previous page are
      // not for this one.
      generation = ++window->generation;
      window->frames.clear();
      // Put into the emptied queue under the same lock, so the hello is the first frame the new
      // page gets.
      window->frames.emplace_back("message", protocol::hello_frame(window->state.spec.label));
    }
    // Also wakes the window's previous stream, which finds its generation outdated and ends,
    // giving back its worker.
    frames_changed_.notify_all();
    response.set_header("Cache-Control", "no-store");
    // httplib calls the provider again and again until it returns false. Each round waits for
    // frames, or for keep_alive_ to pass, and writes once.
    response.set_chunked_content_provider(
        "text/event-stream", [this, token, generation](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(mutex_);
          auto* window = find_by_token_locked(token);
          if (window == nullptr) return false;
          frames_changed_.wait_for(lock, keep_alive_, [&] {
            return stopping_ || window->generation != generation || !window->frames.empty();
          });
          // An older stream must leave here without touching the queue, or it would take frames
          // meant for the page that replaced it.
          if (stopping_ || window->generation != generation) return false;
          if (window->frames.empty()) {
            // The write can block on a slow browser, so the lock is released first; held, it would
            // stall the other windows and the host calls that need mutex_.
            lock.unlock();
            return sink.write(kKeepAlive.data(), kKeepAlive.size());
          }
          std::string chunk;
          // Everything queued goes out in one write.
          while (!window->frames.empty()) {
            const auto& [event, text] = window->frames.front();
            // An event without a name reaches the page's onmessage. Only others, such as "eval",
            // need the line that picks their listener.
            if (event != "message") chunk += "event: " + event + "\n";
            std::string_view frame(text);
            // An event's data may not hold a line break; split it into lines,
            // which the browser joins again with "\n".
            std::size_t start = 0;
            // The text "a\nb" becomes "data: a\ndata: b\n". The loop tests for the end after
            // writing, so an empty text still gives one data line.
            while (true) {
              const auto end = frame.find('\n', start);
              chunk += "data: ";
              chunk += frame.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
              chunk += '\n';
              if (end == std::string_view::npos) break;
              start = end + 1;
            }
            // The blank line ends the event; until it arrives the browser delivers nothing.
            chunk += '\n';
            // Comes last because `event` and `text` refer into this front element.
            window->frames.pop_front();
          }
          lock.unlock();
          return sink.write(chunk.data(), chunk.size());
        });
  });

  const auto serve_asset = [this](const httplib::Request& request, httplib::Response& response) {
    platform::PageAsset asset = assets_(request.path);
    if (asset.content_type == "text/html") {
      // The page port must exist before any page script runs.
      const auto head = asset.body.find("<head>");
      const std::string tag = R"(<script src="/__host/port.js"></script>)";
      // "<head>" has 6 characters, so the tag lands right behind it. A page without that exact
      // text gets the tag at its very start.
      if (head != std::string::npos) asset.body.insert(head + 6, tag);
      else asset.body.insert(0, tag);
    }
    response.set_header("X-Content-Type-Options", "nosniff");
    // Makes the browser ask again on each load, so a reload gets the current asset with the tag in
    // it.
    response.set_header("Cache-Control", "no-store");
    response.set_content(asset.body, asset.content_type);
  };
  // Matches any path, and httplib tries routes in the order they were added, so this must stay
  // behind the /__host/ GET routes.
  http.Get(R"(/.*)", serve_asset);

  // bind_to_any_port already listens: connections queue until the loop runs.
  auto thread = spawner_.spawn({"loopback-host", 0}, [this] { server_->http.listen_after_bind(); });
  if (!thread) return fail(thread.error());
  server_thread_ = std::move(*thread);
  return ok();
}

// An empty string means there is no such window.
std::string LoopbackHost::open_url(std::string_view label) {
  const std::lock_guard lock(mutex_);
  const auto* window = find_locked(label);
  if (window == nullptr) return {};
  return "http://127.0.0.1:" + std::to_string(port_) + "/__host/open/" + window->token;
}

// Gives a copy, which the caller can read without the lock while the window goes on changing.
std::optional<LoopbackHost::WindowState> LoopbackHost::window_state(std::string_view label) {
  const std::lock_guard lock(mutex_);
  const auto* window = find_locked(label);
  if (window == nullptr) return std::nullopt;
  return window->state;
}

// The caller holds mutex_. A destroyed window counts as missing here although its entry stays in
// windows_, where create_window() finds it again.
LoopbackHost::PageWindow* LoopbackHost::find_locked(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() || found->second.destroyed ? nullptr : &found->second;
}

// The caller holds mutex_. Unlike find_locked() this also finds destroyed windows, so the browser
// page of one keeps its stream and can be told to reload when the window is created again.
LoopbackHost::PageWindow* LoopbackHost::find_by_token_locked(std::string_view token) {
  for (auto& [label, window] : windows_) {
    if (same_secret(window.token, token)) return &window;
  }
  return nullptr;
}

void LoopbackHost::push_frame_locked(PageWindow& window, std::string frame, std::string event) {
  window.frames.emplace_back(std::move(event), std::move(frame));
  // The streams of all windows wait on this one condition, so notify_one could wake only a stream
  // with nothing to send.
  frames_changed_.notify_all();
}

namespace {

// Answers one call into the frames of the page load that made it.
class FrameReplySink final : public platform::Reply::Sink {
 public:
  using Push = std::function<void(std::string)>;
  // `id` is the number that came with the page's call; it goes into the answer frame whichever of
  // the three forms that takes.
  FrameReplySink(std::uint64_t id, Push push) : id_(id), push_(std::move(push)) {}
  void json(std::string json_text) override { push_(protocol::reply_json_frame(id_, json_text)); }
  void bytes(std::vector<std::uint8_t> data) override { push_(protocol::reply_bytes_frame(id_, data)); }
  void error(std::string text) override { push_(protocol::reply_error_frame(id_, text)); }

 private:
  std::uint64_t id_;
  Push push_;
};

}  // namespace

// Runs on a server thread: finds the window behind the token, then leaves the work to the UI
// thread, so handlers do not run on server workers.
void LoopbackHost::on_page_message(const std::string& token, std::string text) {
  auto message = protocol::parse_page_message(text);
  if (!message) return;  // nothing to answer: no id
  std::string label;
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(mutex_);
    auto* window = find_by_token_locked(token);
    if (window == nullptr) return;
    // Label and generation are copied out because the answer may come long after the lock is
    // released.
    label = window->state.spec.label;
    generation = window->generation;
  }
  // Frames for this page load only; a reload drops them.
  auto push = [this, label, generation](std::string frame) {
    const std::lock_guard lock(mutex_);
    // Looked up again for each frame, since the window may have been destroyed meanwhile; its
    // frames are then dropped.
    auto* window = find_locked(label);
    if (window != nullptr && window->generation == generation) push_frame_locked(*window, std::move(frame));
  };
  (void)run_on_ui([this, label, push, message = std::move(*message)]() mutable {
    if (auto* invoke_message = std::get_if<protocol::InvokeMessage>(&message)) {
      platform::Invoke invoke;
      invoke.command = invoke_message->command;
      invoke.args_json = invoke_message->args.dump();
      // Taken from the window the token belongs to, not from anything the message says.
      invoke.window_label = label;
      invoke.reply = platform::Reply(std::make_shared<FrameReplySink>(invoke_message->id, push));
      for (const auto& [key, channel] : invoke_message->channels) {
        // Each channel keeps its own copy of `push`, so it can go on sending after the call has
        // been answered, until the page reloads.
        invoke.channels.emplace(key, platform::Channel([push, channel](std::string payload) {
                                  push(protocol::channel_frame(channel, payload));
                                }));
      }
      // `invoke` is moved into the handler below, so a copy of the reply is kept for the case that
      // nobody takes the command.
      const platform::Reply reply = invoke.reply;
      // No handler at all counts as not taken, so the page gets an error and is not left waiting.
      const bool taken = invoke_handler_ && invoke_handler_(std::move(invoke));
      if (!taken) reply.reject(platform::command_not_found_text(invoke_message->command));
      return;
    }
    const auto& op = std::get<protocol::WindowOpMessage>(message);
    platform::PageWindowFacts facts;
    {
      const std::lock_guard lock(mutex_);
      // The facts are copied in a scope of their own because the operation below is given this
      // host, whose methods take mutex_ themselves. A window that has gone leaves them at their
      // defaults.
      if (const auto* window = find_locked(label)) facts = {window->state.focused, window->state.title};
    }
    const auto answer = platform::perform_page_window_op(*this, grants_, label, op.op, op.args, facts);
    push(answer ? protocol::reply_json_frame(op.id, *answer) : protocol::reply_error_frame(op.id, answer.error()));
  });
}

void LoopbackHost::on_page_loaded(const std::string& token) {
  std::string label;
  std::function<void(std::string_view)> hook;
  {
    const std::lock_guard lock(mutex_);
    auto* window = find_by_token_locked(token);
    if (window == nullptr) return;
    // Counted for each report from the page, whether or not the window has a hook.
    ++window->state.page_loads;
    label = window->state.spec.label;
    // Copied so that it can run without the lock, and may itself call the host.
    hook = window->state.spec.on_page_load;
  }
  if (hook) (void)run_on_ui([hook, label] { hook(label); });
}

// On the UI thread the task runs at once, ahead of tasks already queued, and is finished on
// return. From other threads success means only that it was queued.
Status LoopbackHost::run_on_ui(std::function<void()> task) {
  if (is_ui_thread()) {
    task();
    return ok();
  }
  {
    const std::lock_guard lock(ui_mutex_);
    // Tested under the same lock that run() holds when it ends, so no task is queued for a loop
    // that has stopped.
    if (loop_ended_) return fail("event loop has ended");
    ui_tasks_.push_back(std::move(task));
  }
  ui_wake_.notify_one();
  return ok();
}

bool LoopbackHost::is_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

Result<int> LoopbackHost::run(std::function<Status()> setup) {
  // Set before setup runs, so that run_on_ui() inside setup executes directly; queued tasks wait
  // until setup has returned.
  ui_thread_ = std::this_thread::get_id();
  if (setup) {
    if (auto status = setup(); !status) {
      const std::lock_guard lock(ui_mutex_);
      // A failed setup ends the loop before it starts, and later tasks are refused.
      loop_ended_ = true;
      return fail(status.error());
    }
  }
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(ui_mutex_);
      ui_wake_.wait(lock, [&] { return exit_code_.has_value() || !ui_tasks_.empty(); });
      // Exit comes before waiting tasks: those still queued are dropped, not run.
      if (exit_code_) {
        loop_ended_ = true;
        ui_tasks_.clear();
        return *exit_code_;
      }
      task = std::move(ui_tasks_.front());
      ui_tasks_.pop_front();
    }
    // Runs without ui_mutex_, so a task may itself call run_on_ui() or exit().
    task();
  }
}

void LoopbackHost::exit(int code) {
  {
    const std::lock_guard lock(ui_mutex_);
    // The first code wins: after exit(1), a later exit(0) changes nothing and run() returns 1.
    if (!exit_code_) exit_code_ = code;
  }
  ui_wake_.notify_one();
}

Status LoopbackHost::create_window(const platform::WindowSpec& spec) {
  const std::lock_guard lock(mutex_);
  // Creating a window that exists succeeds and leaves it as it is; the new spec is not applied.
  if (find_locked(spec.label) != nullptr) return ok();
  if (const auto found = windows_.find(spec.label); found != windows_.end()) {
    found->second.destroyed = false;
    // Clears what the earlier window left, such as its page_loads and drag_starts. The token
    // stays, so the browser page already open remains valid.
    found->second.state = WindowState{};
    found->second.state.start_from(spec);
    // A window created hidden does not have the focus, even if its spec asks for it.
    found->second.state.focused = spec.visible && spec.focused;
    // A new window loads its page afresh: the browser page standing in for
    // it loads again, as a new window's would.
    push_frame_locked(found->second, "location.reload()", "eval");
    return ok();
  }
  PageWindow window;
  window.state.start_from(spec);
  window.state.focused = spec.visible && spec.focused;
  window.token = random_token();
  windows_.emplace(spec.label, std::move(window));
  return ok();
}

Status LoopbackHost::destroy_window(std::string_view label) {
  const std::lock_guard lock(mutex_);
  auto* window = find_locked(label);
  if (window == nullptr) return fail(platform::window_not_found_text(label));
  // Marked, not erased, so that the token and the frame queue are there if the label is created
  // again.
  window->destroyed = true;
  window->state.visible = false;
  window->state.focused = false;
  return ok();
}

bool LoopbackHost::has_window(std::string_view label) {
  const std::lock_guard lock(mutex_);
  return find_locked(label) != nullptr;
}

std::vector<std::string> LoopbackHost::window_labels() {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) {
    if (!window.destroyed) labels.push_back(label);
  }
  return labels;
}

// `change` runs with mutex_ held, so it must not call host methods that take the lock.
Status LoopbackHost::update(std::string_view label, const std::function<void(WindowState&)>& change) {
  const std::lock_guard lock(mutex_);
  auto* window = find_locked(label);
  if (window == nullptr) return fail(platform::window_not_found_text(label));
  change(window->state);
  return ok();
}

Status LoopbackHost::show(std::string_view label) {
  return update(label, [](WindowState& s) { s.visible = true; });
}
Status LoopbackHost::hide(std::string_view label) {
  return update(label, [](WindowState& s) {
    s.visible = false;
    // A hidden window cannot keep the focus.
    s.focused = false;
  });
}
Status LoopbackHost::maximize(std::string_view label) {
  return update(label, [](WindowState& s) { s.maximized = true; });
}
Status LoopbackHost::minimize(std::string_view label) {
  return update(label, [](WindowState& s) { s.minimized = true; });
}
Status LoopbackHost::unminimize(std::string_view label) {
  return update(label, [](WindowState& s) { s.minimized = false; });
}
Status LoopbackHost::set_focus(std::string_view label) {
  const std::lock_guard lock(mutex_);
  // Checked before the loop, so an unknown label leaves the focus where it was.
  if (find_locked(label) == nullptr) return fail(platform::window_not_found_text(label));
  // Goes through all the windows, so at most one has the focus.
  for (auto& [name, window] : windows_) window.state.focused = name == label;
  return ok();
}
Status LoopbackHost::start_dragging(std::string_view label) {
  return update(label, [](WindowState& s) { ++s.drag_starts; });
}
Status LoopbackHost::center(std::string_view label) {
  // The record holds no position, so nothing changes; update() is still called for its error on an
  // unknown label.
  return update(label, [](WindowState&) {});
}
Status LoopbackHost::set_title(std::string_view label, std::string_view title) {
  return update(label, [title](WindowState& s) { s.title = std::string(title); });
}
Status LoopbackHost::set_inner_size(std::string_view label, platform::LogicalSize size) {
  return update(label, [size](WindowState& s) { s.size = size; });
}
Status LoopbackHost::set_min_size(std::string_view label, std::optional<platform::LogicalSize> size) {
  return update(label, [size](WindowState& s) { s.min_size = size; });
}
Status LoopbackHost::set_always_on_top(std::string_view label, bool on_top) {
  return update(label, [on_top](WindowState& s) { s.always_on_top = on_top; });
}
Status LoopbackHost::set_shadow(std::string_view label, bool shadow) {
  return update(label, [shadow](WindowState& s) { s.shadow = shadow; });
}
Status LoopbackHost::set_background(std::string_view label, platform::Rgba) {
  return update(label, [](WindowState&) {});
}
Status LoopbackHost::set_webview_background(std::string_view label, platform::Rgba) {
  return update(label, [](WindowState&) {});
}
Result<bool> LoopbackHost::is_visible(std::string_view label) {
  const std::lock_guard lock(mutex_);
  const auto* window = find_locked(label);
  if (window == nullptr) return fail(platform::window_not_found_text(label));
  return window->state.visible;
}
Result<platform::LogicalSize> LoopbackHost::inner_size(std::string_view label) {
  const std::lock_guard lock(mutex_);
  const auto* window = find_locked(label);
  if (window == nullptr) return fail(platform::window_not_found_text(label));
  return window->state.size;
}
Result<platform::NativeHandle> LoopbackHost::native_handle(std::string_view label) {
  if (!has_window(label)) return fail(platform::window_not_found_text(label));
  return platform::NativeHandle{};  // a browser tab has no OS window of ours
}

// The tasks that on_page_message() queues read this on the UI thread without a lock, so set it
// before pages start to call.
void LoopbackHost::set_invoke_handler(platform::InvokeHandler handler) { invoke_handler_ = std::move(handler); }
void LoopbackHost::set_window_event_handler(platform::WindowEventHandler handler) {
  window_event_handler_ = std::move(handler);
}
void LoopbackHost::set_page_grants(platform::PageGrants grants) { grants_ = std::move(grants); }

Status LoopbackHost::emit(std::string_view event, std::string_view payload_json) {
  // Checked before anything is queued, so a bad payload reaches no window.
  if (!protocol::is_json(payload_json)) return fail("event payload is not JSON");
  const std::lock_guard lock(mutex_);
  for (auto& [label, window] : windows_) push_frame_locked(window, protocol::event_frame(event, payload_json));
  return ok();
}

Status LoopbackHost::emit_to(std::string_view label, std::string_view event, std::string_view payload_json) {
  if (!protocol::is_json(payload_json)) return fail("event payload is not JSON");
  const std::lock_guard lock(mutex_);
  auto* window = find_locked(label);
  if (window == nullptr) return fail(platform::window_not_found_text(label));
  push_frame_locked(*window, protocol::event_frame(event, payload_json));
  return ok();
}

Status LoopbackHost::eval(std::string_view label, std::string_view script) {
  const std::lock_guard lock(mutex_);
  auto* window = find_locked(label);
  if (window == nullptr) return fail(platform::window_not_found_text(label));
  // Success means that the script was queued; the page runs it when the frame arrives, and its
  // result does not come back.
  push_frame_locked(*window, std::string(script), "eval");
  return ok();
}

// Shows nothing and returns at once, so a test does not hang on a box that nobody closes.
Status LoopbackHost::message_box(std::string_view, std::string_view, platform::MessageBoxKind) { return ok(); }

Result<std::optional<std::string>> LoopbackHost::save_file_dialog(const platform::SaveFileRequest& request) {
  const std::lock_guard lock(mutex_);
  // Recorded before the answer is chosen, so a test sees the request even when it scripted no
  // answer.
  save_requests_.push_back(request);
  // With no scripted answer the call succeeds without a path, just as when a test scripts nullopt.
  if (save_answers_.empty()) return std::optional<std::string>{};
  auto answer = save_answers_.front();
  save_answers_.pop_front();
  return answer;
}

std::vector<platform::SaveFileRequest> LoopbackHost::save_requests() const {
  const std::lock_guard lock(mutex_);
  return save_requests_;
}

// Each call adds one answer, and the dialogs use them up in the order they were added.
void LoopbackHost::script_save_dialog(std::optional<std::string> path) {
  const std::lock_guard lock(mutex_);
  save_answers_.push_back(std::move(path));
}

}  // namespace velutrin::testing
