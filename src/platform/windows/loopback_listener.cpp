#include "platform/loopback_listener.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <utility>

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
    const int ready = wait_for(socket_.get(), false, timeout);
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

 private:
  Socket socket_;
};

class WinsockListener final : public LoopbackListener {
 public:
  WinsockListener(SOCKET socket, std::uint16_t port) : socket_(socket), port_(port) {}

  [[nodiscard]] std::uint16_t port() const override { return port_; }

  void cancel() override { cancelled_.store(true); }

  Result<std::optional<std::unique_ptr<LoopbackConnection>>> accept(Millis timeout) override {
    const auto wait_once = [this](Millis slice) { return wait_for(socket_.get(), false, slice); };
    const int ready = wait_in_cancellable_slices(cancelled_, timeout, wait_once);
    if (cancelled_.load()) return fail(std::string(kLoopbackWaitCancelled));
    if (ready == SOCKET_ERROR) return fail(socket_error_text());
    if (ready == 0) return std::optional<std::unique_ptr<LoopbackConnection>>();
    const SOCKET accepted = ::accept(socket_.get(), nullptr, nullptr);
    if (accepted == INVALID_SOCKET) return fail(socket_error_text());
    return std::optional<std::unique_ptr<LoopbackConnection>>(std::make_unique<WinsockConnection>(accepted));
  }

 private:
  Socket socket_;
  std::uint16_t port_;
  std::atomic<bool> cancelled_{false};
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
