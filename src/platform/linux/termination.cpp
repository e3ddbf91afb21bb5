// Signals arrive on any thread at any moment; the handler only writes one
// byte to a pipe, and a watcher thread turns the byte into the request.
#include "platform/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace velutrin::platform {
namespace {

std::atomic<int> g_signal_pipe_write{-1};  // the handler's only state

extern "C" void on_termination_signal(int) {
  // A signal can interrupt a thread between a failed call and its look at errno, and write may
  // change errno, so the old value is put back before returning.
  const int saved = errno;
  const int fd = g_signal_pipe_write.load();
  if (fd >= 0) {
    // The pipe's write end does not block, so a full pipe just drops this byte; the bytes already
    // waiting in it wake the watcher anyway.
    const char byte = 1;
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

class SignalWatch final : public TerminationWatch {
 public:
  SignalWatch(int signal_read, int signal_write, int stop_read, int stop_write)
      : signal_read_(signal_read), signal_write_(signal_write), stop_read_(stop_read), stop_write_(stop_write) {}

  Status start(Spawner& spawner, std::function<void()> on_request) {
    // on_request runs on this watcher thread, not in the handler, so it may lock and allocate. It
    // has to return before the destructor's join can finish.
    auto thread = spawner.spawn({"velutrin-signals", 0}, [this, on_request = std::move(on_request)] {
      pollfd fds[2] = {{signal_read_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
      for (;;) {
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        // Stop is looked at first: when both pipes are ready, the thread ends without reporting
        // the signal.
        if ((fds[1].revents & POLLIN) != 0) return;
        if ((fds[0].revents & POLLIN) != 0) {
          char bytes[16];
          // Empties the pipe until read fails with EAGAIN, which needs the read end to be
          // non-blocking. Three signals that arrive before this drain give one on_request call.
          while (::read(signal_read_, bytes, sizeof bytes) > 0) {
          }
          on_request();
        }
      }
    });
    if (!thread) return fail(thread.error());
    thread_ = std::move(*thread);
    // Stored before the handlers are installed, so the first signal already finds a descriptor to
    // write to.
    g_signal_pipe_write.store(signal_write_);
    struct sigaction action {};
    action.sa_handler = &on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
    return ok();
  }

  ~SignalWatch() override {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
    g_signal_pipe_write.store(-1);
    const char byte = 1;
    (void)!::write(stop_write_, &byte, 1);
    // The watcher polls two of these descriptors, so they are closed only after it has ended.
    thread_.join();
    for (const int fd : {signal_read_, signal_write_, stop_read_, stop_write_}) ::close(fd);
  }

 private:
  int signal_read_, signal_write_, stop_read_, stop_write_;
  Thread thread_;
};

}  // namespace

Result<std::unique_ptr<TerminationWatch>> watch_termination_requests(Spawner& spawner,
                                                                    std::function<void()> on_request) {
  int signal_pipe[2];
  int stop_pipe[2];
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::strerror(errno));
  if (::pipe2(stop_pipe, O_CLOEXEC) != 0) {
    // The text is taken before the close calls, which may change errno.
    const std::string error = std::strerror(errno);
    ::close(signal_pipe[0]);
    ::close(signal_pipe[1]);
    return fail(error);
  }
  auto watch = std::make_unique<SignalWatch>(signal_pipe[0], signal_pipe[1], stop_pipe[0], stop_pipe[1]);
  if (auto started = watch->start(spawner, std::move(on_request)); !started) return fail(started.error());
  return std::unique_ptr<TerminationWatch>(std::move(watch));
}

}  // namespace velutrin::platform
