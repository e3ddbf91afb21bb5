#include "platform/loopback_listener.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>
#include <mutex>
#include <utility>

#include "platform/connection_wait_loop.h"
#include "platform/windows/error_text.h"

namespace velutrin::platform {
namespace {

// FIONBIO has its top bit set, and ioctlsocket takes the command as a long.
constexpr long kSetNonBlocking = static_cast<long>(FIONBIO);

std::string socket_error_text() { return windows::win32_error_text(static_cast<unsigned long>(WSAGetLastError())); }

// Winsock is started once for the process and never cleaned up: sockets may
// be used until the process ends.
Status start_winsock() {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data{};
    result = WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (result != 0) return fail(windows::win32_error_text(static_cast<unsigned long>(result)));
  return ok();
}

class Socket {
 public:
  explicit Socket(SOCKET socket) : socket_(socket) {}
  ~Socket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  [[nodiscard]] SOCKET get() const { return socket_; }
  SOCKET release() { return std::exchange(socket_, INVALID_SOCKET); }

 private:
  SOCKET socket_;
};

// 1 ready, 0 timed out, SOCKET_ERROR on error.
int wait_for(SOCKET socket, bool write, Millis timeout) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  fd_set errors;
  FD_ZERO(&errors);
  FD_SET(socket, &errors);
  const auto ms = std::max<std::int64_t>(0, timeout.count());
  timeval limit{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  const int ready = select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &limit);
  if (ready == SOCKET_ERROR) return SOCKET_ERROR;
  if (ready == 0) return 0;
  if (FD_ISSET(socket, &errors) && !FD_ISSET(socket, &set)) {
    int error = 0;
    int size = sizeof(error);
    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    WSASetLastError(error != 0 ? error : WSAECONNREFUSED);
    return SOCKET_ERROR;
  }
  return 1;
}

class WinsockConnection final : public LoopbackConnection {
 public:
  explicit WinsockConnection(SOCKET socket) : socket_(socket) {}

  Result<std::optional<std::string>> read_some(std::size_t max_bytes, Millis timeout) override {
    // In slices: a select does not always end when another thread shuts
    // the socket down, and a cancel must end the read within a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::max(timeout, Millis(0));
    int ready = 0;
    while (true) {
      if (cancelled_.load()) return fail(std::string(kLoopbackWaitCancelled));
      const auto left = std::chrono::ceil<Millis>(deadline - std::chrono::steady_clock::now());
      if (left <= Millis(0)) break;
      ready = wait_for(socket_.get(), false, std::min(left, kCancelSlice));
      if (ready != 0) break;
    }
    if (cancelled_.load()) return fail(std::string(kLoopbackWaitCancelled));
    if (ready == SOCKET_ERROR) return fail(socket_error_text());
    if (ready == 0) return std::optional<std::string>();
    std::string buffer(std::min<std::size_t>(max_bytes, 1 << 20), '\0');
    const int got = recv(socket_.get(), buffer.data(), static_cast<int>(buffer.size()), 0);
    if (got == SOCKET_ERROR) return fail(socket_error_text());
    buffer.resize(static_cast<std::size_t>(got));
    return std::optional<std::string>(std::move(buffer));
  }

  Status write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
      const int sent = send(socket_.get(), bytes.data(), chunk, 0);
      if (sent == SOCKET_ERROR) return fail(socket_error_text());
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return ok();
  }

  void cancel() override {
    cancelled_.store(true);
    shutdown(socket_.get(), SD_BOTH);
  }

 private:
  static constexpr Millis kCancelSlice{100};

  Socket socket_;
  std::atomic<bool> cancelled_{false};
};

class WinsockListener final : public LoopbackListener {
 public:
  WinsockListener(SOCKET socket, std::uint16_t port) : socket_(socket), port_(port) {}

  [[nodiscard]] std::uint16_t port() const override { return port_; }

  void cancel() override { cancel_.cancel(); }
  [[nodiscard]] ListenerCancel& cancel_state() { return cancel_; }
  [[nodiscard]] const ListenerCancel& cancel_state() const { return cancel_; }
  [[nodiscard]] SOCKET socket() const { return socket_.get(); }



 private:
  Socket socket_;
  std::uint16_t port_;
  ListenerCancel cancel_;
};

// The connection waiter's system side: each listener signals a socket event
// when a connection arrives, and one wait covers them all and the wake event.
class EventSystem {
 public:
  struct Watch {
    SOCKET socket;
    WSAEVENT event;
  };

  explicit EventSystem(HANDLE wake_event) : wake_(wake_event) {}
  ~EventSystem() { CloseHandle(wake_); }
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  Result<Watch> watch(LoopbackListener& listener, std::function<void()> wake) {
    auto* own = dynamic_cast<WinsockListener*>(&listener);
    if (own == nullptr) return fail("not a loopback listener");
    // One wait covers at most this many handles, the wake event among them.
    if (watched_ + 1 >= MAXIMUM_WAIT_OBJECTS) return fail("too many connection waits");
    const WSAEVENT event = WSACreateEvent();
    if (event == WSA_INVALID_EVENT) return fail(socket_error_text());
    // This also makes the listener non-blocking: a connection the client
    // dropped before it was taken must not hold the thread.
    if (WSAEventSelect(own->socket(), event, FD_ACCEPT) == SOCKET_ERROR) {
      const std::string error = socket_error_text();
      WSACloseEvent(event);
      return fail(error);
    }
    own->cancel_state().set_waker(std::move(wake));
    ++watched_;
    return Watch{own->socket(), event};
  }
  void unwatch(LoopbackListener& listener, Watch& watch) {
    static_cast<WinsockListener&>(listener).cancel_state().set_waker(nullptr);
    WSAEventSelect(watch.socket, nullptr, 0);
    WSACloseEvent(watch.event);
    --watched_;
  }
  [[nodiscard]] HANDLE handle(const Watch& watch) const { return watch.event; }
  [[nodiscard]] bool cancelled(const LoopbackListener& listener) const {
    return static_cast<const WinsockListener&>(listener).cancel_state().cancelled();
  }

  void wait(const std::vector<HANDLE>& events, Millis timeout) {
    std::vector<HANDLE> handles{wake_};
    handles.insert(handles.end(), events.begin(), events.end());
    // While a listener is watched, the waits come in short slices: a
    // connection already pending when its listener is watched again (the
    // browser's return arriving while a stray connection was served) is
    // not always signalled under Wine, and the loop's accept after each
    // slice finds it.
    if (!events.empty()) timeout = timeout < Millis(0) ? kWatchSlice : std::min(timeout, kWatchSlice);
    const DWORD limit = timeout < Millis(0) ? INFINITE
                                            : static_cast<DWORD>(std::min<std::int64_t>(timeout.count(), 1 << 30));
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, limit);
  }

  std::optional<ConnectionWaiter::Accepted> take_ready(LoopbackListener&, Watch& watch) {
    // Reset first: a connection arriving after the accept below signals
    // the event again, since accept re-enables FD_ACCEPT.
    WSAResetEvent(watch.event);
    const SOCKET accepted = ::accept(watch.socket, nullptr, nullptr);
    if (accepted == INVALID_SOCKET) {
      const int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK || error == WSAECONNRESET || error == WSAEINTR) return std::nullopt;
      return ConnectionWaiter::Accepted(fail(socket_error_text()));
    }
    Socket connection(accepted);
    // The accepted socket inherits the listener's event selection and its
    // non-blocking mode; its reads wait through select with their own limits.
    u_long blocking = 0;
    if (WSAEventSelect(accepted, nullptr, 0) == SOCKET_ERROR ||
        ioctlsocket(accepted, kSetNonBlocking, &blocking) == SOCKET_ERROR) {
      return ConnectionWaiter::Accepted(fail(socket_error_text()));
    }
    return ConnectionWaiter::Accepted(
        std::optional<std::unique_ptr<LoopbackConnection>>(std::make_unique<WinsockConnection>(connection.release())));
  }

  void wake() { SetEvent(wake_); }

 private:
  static constexpr Millis kWatchSlice{200};

  HANDLE wake_;
  std::size_t watched_{0};
};

bool ipv4(const std::string& text, std::uint16_t port, sockaddr_in& address) {
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  return inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

}  // namespace

std::expected<std::unique_ptr<LoopbackListener>, LoopbackListenError> listen_on_loopback() {
  using Step = LoopbackListenError::Step;
  if (auto started = start_winsock(); !started) return std::unexpected(LoopbackListenError{Step::listen, started.error()});
  Socket socket(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (socket.get() == INVALID_SOCKET) return std::unexpected(LoopbackListenError{Step::listen, socket_error_text()});
  // No other socket may take over the port while we listen.
  BOOL exclusive = TRUE;
  setsockopt(socket.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof(exclusive));
  sockaddr_in address{};
  ipv4("127.0.0.1", 0, address);
  if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR ||
      listen(socket.get(), 4) == SOCKET_ERROR) {
    return std::unexpected(LoopbackListenError{Step::listen, socket_error_text()});
  }
  sockaddr_in bound{};
  int size = sizeof(bound);
  if (getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &size) == SOCKET_ERROR) {
    return std::unexpected(LoopbackListenError{Step::read_port, socket_error_text()});
  }
  return std::make_unique<WinsockListener>(socket.release(), ntohs(bound.sin_port));
}

Result<std::unique_ptr<ConnectionWaiter>> start_connection_waiter(Spawner& spawner) {
  if (auto started = start_winsock(); !started) return fail(started.error());
  const HANDLE wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wake_event == nullptr) return fail(windows::win32_error_text(GetLastError()));
  auto waiter = std::make_unique<ConnectionWaitLoop<EventSystem>>(wake_event);
  if (auto started = waiter->start(spawner); !started) return fail(std::move(started.error()));
  return waiter;
}

Result<std::unique_ptr<LoopbackConnection>> connect_tcp(const std::string& ipv4_address, std::uint16_t port,
                                                        Millis timeout) {
  if (auto started = start_winsock(); !started) return fail(started.error());
  sockaddr_in address{};
  if (!ipv4(ipv4_address, port, address)) return fail("not an IPv4 address");
  Socket socket(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (socket.get() == INVALID_SOCKET) return fail(socket_error_text());
  u_long non_blocking = 1;
  if (ioctlsocket(socket.get(), kSetNonBlocking, &non_blocking) == SOCKET_ERROR) return fail(socket_error_text());
  if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return fail(socket_error_text());
    const int ready = wait_for(socket.get(), true, timeout);
    if (ready == SOCKET_ERROR) return fail(socket_error_text());
    if (ready == 0) return fail("connection timed out");
  }
  u_long blocking = 0;
  if (ioctlsocket(socket.get(), kSetNonBlocking, &blocking) == SOCKET_ERROR) return fail(socket_error_text());
  return std::make_unique<WinsockConnection>(socket.release());
}

}  // namespace velutrin::platform
