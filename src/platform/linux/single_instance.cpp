#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/log.h"

namespace velutrin::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t max_message = 64U * 1024U;
constexpr std::chrono::milliseconds client_time{1000};

std::string os_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

 private:
  int fd_{-1};
};

std::string default_folder(const std::string& app_id) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    return std::string(runtime) + "/" + app_id;
  }
  return "/tmp/" + app_id + "-" + std::to_string(::getuid());
}

// The folder must be ours alone: a directory (not a link) owned by this user
// that nobody else may enter.
Status private_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error("cannot create " + folder));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return fail(os_error("cannot inspect " + folder));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return fail("single-instance folder " + folder + " is not private to this user");
  }
  return ok();
}

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return fail("single-instance socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

using Deadline = std::chrono::steady_clock::time_point;

// Reads exactly `size` bytes, giving up at `deadline`: a peer that trickles
// its bytes gets no more time than one that sends nothing.
bool read_all(int fd, char* data, std::size_t size, Deadline deadline) {
  while (size > 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

Deadline after(std::chrono::milliseconds time) { return std::chrono::steady_clock::now() + time; }

int millis_until(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// True once the other side closed the connection (a launch that gave up).
bool hung_up(int fd) {
  pollfd peer{fd, POLLRDHUP, 0};
  return ::poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Writes all of `data` on a socket that does not block, giving up at
// `deadline`.
bool write_all_by(int fd, std::string_view data, Deadline deadline) {
  while (!data.empty()) {
    const ssize_t written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd writable{fd, POLLOUT, 0};
    const int left = millis_until(deadline);
    if (left <= 0 || ::poll(&writable, 1, left) <= 0) return false;
  }
  return true;
}

// The byte that answers a launch's message.
constexpr char taken_byte = 'k';
constexpr char quitting_byte = 'q';
constexpr char not_now_byte = 'n';

class SocketInstance final : public InstanceGuard {
 public:
  SocketInstance(Fd lock, Fd listener, std::string socket_path, std::function<LaunchAnswer(std::string)> on_message)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        socket_path_(std::move(socket_path)),
        on_message_(std::move(on_message)) {}

  Status start(Spawner& spawner) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(os_error("cannot create a pipe"));
    wake_read_ = Fd(pipe_fds[0]);
    wake_write_ = Fd(pipe_fds[1]);
    auto thread = spawner.spawn({"velutrin-instance", 0}, [this] { listen(); });
    if (!thread) return fail(thread.error());
    thread_ = std::move(*thread);
    return ok();
  }

  // The listener goes on answering until the claim goes: a launch meanwhile
  // hears that this instance is quitting, waits for the claim and, should it
  // give up, knows that nothing is wrong.
  void stop_taking_launches() override {
    const std::lock_guard lock(serving_);
    taking_ = false;
  }

  // Gone from the folder first, so a later launch finds nobody to hand its
  // message to while the lock still tells it to wait; the lock, the claim
  // itself, closes after this with the members.
  ~SocketInstance() override {
    stop_taking_launches();
    ::unlink(socket_path_.c_str());
    if (wake_write_.valid()) {
      const char stop = 's';
      (void)::write(wake_write_.get(), &stop, 1);
    }
    thread_.join();
    // A launch that connected but was not served is refused now and tries
    // again.
    listener_.reset();
  }

 private:
  void listen() {
    while (true) {
      std::array<pollfd, 2> waiting{{{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}}};
      if (::poll(waiting.data(), waiting.size(), -1) < 0) {
        if (errno == EINTR) continue;
        log_line(os_error("single-instance listener stopped"));
        return;
      }
      if ((waiting[1].revents & POLLIN) != 0) return;
      if ((waiting[0].revents & POLLIN) == 0) continue;
      Fd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer.valid()) continue;
      serve(peer.get());
    }
  }

  void serve(int peer) {
    // Another user's process may reach a socket it cannot open only through
    // a mistake of ours; refuse it all the same.
    if (!same_user(peer)) return;
    // One client is served at a time, so each has a short time for its whole
    // message (a later launch writes it at once): a stuck one delays the
    // next launch by this at most.
    const Deadline deadline = after(client_time);
    std::array<char, 4> header{};
    if (!read_all(peer, header.data(), header.size(), deadline)) return;
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])) << (8U * i);
    if (size > max_message) return;
    std::string message(size, '\0');
    if (!read_all(peer, message.data(), message.size(), deadline)) return;
    // A launch that stopped waiting for its answer has told its user that
    // Velutrin did not take it: its message is not carried out behind them.
    if (hung_up(peer)) return;
    // The launch learns whether it was taken only once it was: it ends as
    // soon as it hears, and a message refused goes back to wait for the
    // claim. Taking it only hands it on, so the answer follows at once.
    LaunchAnswer answer = LaunchAnswer::quitting;
    {
      const std::lock_guard lock(serving_);
      if (taking_) answer = on_message_(std::move(message));
    }
    const char reply = answer == LaunchAnswer::taken      ? taken_byte
                       : answer == LaunchAnswer::quitting ? quitting_byte
                                                          : not_now_byte;
    (void)write_all(peer, &reply, 1);
  }

  Fd lock_;
  Fd listener_;
  Fd wake_read_;
  Fd wake_write_;
  std::string socket_path_;
  std::function<LaunchAnswer(std::string)> on_message_;
  // Held while a message is handed to `on_message_`, so that nothing is
  // handed on once stop_taking_launches() has returned.
  std::mutex serving_;
  bool taking_{true};
  Thread thread_;
};

// What one try at handing the message over came to. `unanswered`: the
// instance was given the whole message and did not answer in time; it may
// still carry it out, so it is never sent again.
enum class HandOver : std::uint8_t { taken, quitting, not_now, unanswered };

// One try at handing the message to the instance that holds the claim, by
// `deadline`: taken, refused as it quits, not now (with `why_not`: it does
// not listen now, its queue is full, or it closed the connection without
// taking the message), or unanswered; an error when it never will take it.
// Nothing here blocks past the deadline: a stopped instance whose queue is
// full refuses the connection at once instead of holding it.
Result<HandOver> hand_over(const sockaddr_un& address, const std::string& message, Deadline deadline,
                           std::string& why_not) {
  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!client.valid()) return fail(os_error("cannot create a socket"));
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    why_not = errno == EAGAIN ? std::string("the running instance takes no connection now")
                              : os_error("cannot reach the running instance");
    return HandOver::not_now;
  }
  if (!same_user(client.get())) return fail("the running instance belongs to another user");
  std::string framed;
  const auto size = static_cast<std::uint32_t>(message.size());
  for (int shift = 0; shift < 32; shift += 8) framed += static_cast<char>((size >> static_cast<unsigned>(shift)) & 0xFFU);
  framed += message;
  // A message not written in full is never read whole, so never taken.
  if (!write_all_by(client.get(), framed, deadline)) {
    why_not = "the running instance did not read the message";
    return HandOver::not_now;
  }
  while (true) {
    pollfd answer{client.get(), POLLIN, 0};
    const int left = millis_until(deadline);
    const int ready = left > 0 ? ::poll(&answer, 1, left) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      why_not = "the running instance did not answer";
      return HandOver::unanswered;
    }
    char reply = 0;
    const ssize_t got = ::recv(client.get(), &reply, 1, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got == 1 && reply == taken_byte) return HandOver::taken;
    if (got == 1 && reply == quitting_byte) {
      why_not = "the running instance is quitting";
      return HandOver::quitting;
    }
    // Closed without an answer: the instance refused the connection unread
    // (it went, or the message came too slowly) and took nothing.
    why_not = "the running instance did not take the message";
    return HandOver::not_now;
  }
}

}  // namespace

Result<InstanceClaim> claim_single_instance(const SingleInstanceOptions& options, const std::string& message,
                                            std::function<LaunchAnswer(std::string message)> on_message) {
  if (message.size() > max_message) return fail("arguments too long to hand over");
  if (options.spawner == nullptr) return fail("single instance needs a spawner");
  const std::string folder = options.folder.empty() ? default_folder(options.app_id) : options.folder;
  if (auto checked = private_folder(folder); !checked) return fail(checked.error());
  const std::string lock_path = folder + "/instance.lock";
  const std::string socket_path = folder + "/instance.sock";

  const auto address = socket_address(socket_path);
  if (!address) return fail(address.error());

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return fail(os_error("cannot open " + lock_path));
  // While an instance holds the lock, this launch hands it the message; one
  // that does not listen (starting, or quitting with its hooks still in
  // place) is waited for until it listens or lets the lock go.
  std::string why_not = "the running instance does not answer";
  // Once the instance has said it quits, it does: between its listener's
  // end and the lock's, a try finds nobody, which is the same quit.
  bool heard_quitting = false;
  const Deadline give_up = after(options.patience);
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0 && options.sleeper != nullptr) options.sleeper->sleep_for(20ms);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK) return fail(os_error("cannot lock " + lock_path));
    const auto handed = hand_over(*address, message, give_up, why_not);
    if (!handed) return fail(handed.error());
    if (*handed == HandOver::taken) return InstanceClaim{nullptr, true, false};
    if (*handed == HandOver::quitting) {
      if (options.asks_to_quit) return InstanceClaim{nullptr, false, true};
      heard_quitting = true;
    }
    if (*handed == HandOver::unanswered || std::chrono::steady_clock::now() >= give_up) {
      return fail(std::string(heard_quitting ? instance_quitting_text : instance_busy_text) + ": " + why_not);
    }
  }

  ::unlink(socket_path.c_str());  // left by an instance that ended without cleaning up
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return fail(os_error("cannot create a socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
      ::listen(listener.get(), 16) != 0) {
    return fail(os_error("cannot listen on " + socket_path));
  }
  auto instance = std::make_unique<SocketInstance>(std::move(lock), std::move(listener), socket_path, std::move(on_message));
  if (auto started = instance->start(*options.spawner); !started) return fail(started.error());
  return InstanceClaim{std::move(instance), false};
}

}  // namespace velutrin::platform
