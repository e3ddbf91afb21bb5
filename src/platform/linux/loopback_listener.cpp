#include "platform/loopback_listener.h"
#include "platform/connection_wait_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>
#include <utility>

namespace velutrin::platform {
namespace {

std::string error_text(int error) { return std::strerror(error); }

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  [[nodiscard]] int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Waits for `events` on `fd`: 1 ready, 0 timed out, -1 error (errno set).
int wait_for(int fd, short events, Millis timeout) {
  pollfd entry{fd, events, 0};
  const auto clamped = std::max<std::int64_t>(0, timeout.count());
  while (true) {
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(clamped, 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    return ready;
  }
}

class PosixConnection final : public LoopbackConnection {
 public:
  explicit PosixConnection(int fd) : socket_(fd) {}

  Result<std::optional<std::string>> read_some(std::size_t max_bytes, Millis timeout) override {
    if (cancelled_.load()) return fail(std::string(kLoopbackWaitCancelled));
    const int ready = wait_for(socket_.fd(), POLLIN, timeout);
    if (cancelled_.load()) return fail(std::string(kLoopbackWaitCancelled));
    if (ready < 0) return fail(error_text(errno));
    if (ready == 0) return std::optional<std::string>();
    std::string buffer(max_bytes, '\0');
    ssize_t got = 0;
    do {
      got = ::recv(socket_.fd(), buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(error_text(errno));
    buffer.resize(static_cast<std::size_t>(got));
    return std::optional<std::string>(std::move(buffer));
  }

  Status write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL: a browser that closed early must not end the process.
      const ssize_t sent = ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return fail(error_text(errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return ok();
  }

  // The shutdown wakes a poll on the socket in another thread at once; the
  // flag tells that read why it woke.
  void cancel() override {
    cancelled_.store(true);
    ::shutdown(socket_.fd(), SHUT_RDWR);
  }

 private:
  Socket socket_;
  std::atomic<bool> cancelled_{false};
};

class PosixListener final : public LoopbackListener {
 public:
  PosixListener(int fd, std::uint16_t port) : socket_(fd), port_(port) {}

  [[nodiscard]] std::uint16_t port() const override { return port_; }

  void cancel() override { cancel_.cancel(); }
  [[nodiscard]] ListenerCancel& cancel_state() { return cancel_; }
  [[nodiscard]] const ListenerCancel& cancel_state() const { return cancel_; }
  [[nodiscard]] int fd() const { return socket_.fd(); }

 private:
  Socket socket_;
  std::uint16_t port_;
  ListenerCancel cancel_;
};

// The connection waiter's system side: poll() on the listeners and an
// eventfd that wakes it.
class PollSystem {
 public:
  struct Watch {
    int fd;
  };

  explicit PollSystem(int wake_fd) : wake_(wake_fd) {}

  Result<Watch> watch(LoopbackListener& listener, std::function<void()> wake) {
    auto* own = dynamic_cast<PosixListener*>(&listener);
    if (own == nullptr) return fail("not a loopback listener");
    // Non-blocking from now on: a connection the client dropped between the
    // poll and the accept must not hold the thread.
    const int flags = ::fcntl(own->fd(), F_GETFL);
    if (flags < 0 || ::fcntl(own->fd(), F_SETFL, flags | O_NONBLOCK) != 0) return fail(error_text(errno));
    own->cancel_state().set_waker(std::move(wake));
    return Watch{own->fd()};
  }
  void unwatch(LoopbackListener& listener, Watch&) { static_cast<PosixListener&>(listener).cancel_state().set_waker(nullptr); }
  [[nodiscard]] int handle(const Watch& watch) const { return watch.fd; }
  [[nodiscard]] bool cancelled(const LoopbackListener& listener) const {
    return static_cast<const PosixListener&>(listener).cancel_state().cancelled();
  }

  void wait(const std::vector<int>& fds, Millis timeout) {
    std::vector<pollfd> entries{{wake_.fd(), POLLIN, 0}};
    for (const int fd : fds) entries.push_back({fd, POLLIN, 0});
    const int limit = timeout < Millis(0) ? -1 : static_cast<int>(std::min<std::int64_t>(timeout.count(), 1 << 30));
    if (::poll(entries.data(), entries.size(), limit) > 0 && (entries[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      (void)!::read(wake_.fd(), &count, sizeof(count));
    }
  }

  std::optional<ConnectionWaiter::Accepted> take_ready(LoopbackListener&, Watch& watch) {
    const int fd = ::accept4(watch.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      return ConnectionWaiter::Accepted(std::optional<std::unique_ptr<LoopbackConnection>>(
          std::make_unique<PosixConnection>(fd)));
    }
    // Nothing waiting, or a client that gave up before it was taken.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return std::nullopt;
    return ConnectionWaiter::Accepted(fail(error_text(errno)));
  }

  void wake() {
    const std::uint64_t one = 1;
    (void)!::write(wake_.fd(), &one, sizeof(one));
  }

 private:
  Socket wake_;
};

sockaddr_in ipv4(const std::string& address, std::uint16_t port, bool& valid) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(port);
  valid = ::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) == 1;
  return socket_address;
}

}  // namespace

std::expected<std::unique_ptr<LoopbackListener>, LoopbackListenError> listen_on_loopback() {
  using Step = LoopbackListenError::Step;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(LoopbackListenError{Step::listen, error_text(errno)});
  Socket socket(fd);
  bool valid = false;
  sockaddr_in address = ipv4("127.0.0.1", 0, valid);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0) {
    return std::unexpected(LoopbackListenError{Step::listen, error_text(errno)});
  }
  sockaddr_in bound{};
  socklen_t size = sizeof(bound);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    return std::unexpected(LoopbackListenError{Step::read_port, error_text(errno)});
  }
  return std::make_unique<PosixListener>(socket.release(), ntohs(bound.sin_port));
}

Result<std::unique_ptr<ConnectionWaiter>> start_connection_waiter(Spawner& spawner) {
  const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return fail(error_text(errno));
  auto waiter = std::make_unique<ConnectionWaitLoop<PollSystem>>(wake_fd);
  if (auto started = waiter->start(spawner); !started) return fail(std::move(started.error()));
  return waiter;
}

Result<std::unique_ptr<LoopbackConnection>> connect_tcp(const std::string& ipv4_address, std::uint16_t port,
                                                        Millis timeout) {
  bool valid = false;
  const sockaddr_in address = ipv4(ipv4_address, port, valid);
  if (!valid) return fail("not an IPv4 address");
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(error_text(errno));
  auto connection = std::make_unique<PosixConnection>(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno != EINPROGRESS) return fail(error_text(errno));
    const int ready = wait_for(fd, POLLOUT, timeout);
    if (ready < 0) return fail(error_text(errno));
    if (ready == 0) return fail("connection timed out");
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return fail(error_text(errno));
    if (error != 0) return fail(error_text(error));
  }
  // Back to blocking: reads and writes wait through poll with their own limits.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(error_text(errno));
  return connection;
}

}  // namespace velutrin::platform
