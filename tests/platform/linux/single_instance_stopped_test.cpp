// A launch against an instance that holds its claim and listens but takes no
// part any more (stopped, or on a thrashing machine), over the real socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "single_instance_fixture.h"

namespace velutrin::single_instance_tests {
namespace {

// The claim of an instance that takes no part any more: stopped (Ctrl+Z in
// a terminal, a debugger) or on a thrashing machine. It holds the lock and
// its socket listens, but nothing accepts a connection or answers one; the
// connections it was sent stay queued until the listener goes.
class StoppedInstance {
 public:
  explicit StoppedInstance(const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    lock_ = ::open((folder + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder + "/instance.sock";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // The smallest queue: a second connection already finds it full.
    EXPECT_EQ(::listen(listener_, 0), 0);
  }
  StoppedInstance(const StoppedInstance&) = delete;
  StoppedInstance& operator=(const StoppedInstance&) = delete;
  ~StoppedInstance() {
    close_listener();
    ::close(lock_);
  }
  [[nodiscard]] int listener() const { return listener_; }
  // A launch still waiting in connect() is refused once the listener goes.
  void close_listener() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

 private:
  int lock_{-1};
  int listener_{-1};
};

// A launch against a stopped instance waits a few seconds in all, however
// full its queue is, and then gives up saying it was not answered (the
// program tells the user in a box), rather than waiting for ever.
TEST_F(SingleInstance, ALaunchAgainstAStoppedInstanceGivesUpWithinItsBound) {
  StoppedInstance stopped(settings_.folder);
  auto launch = std::async(std::launch::async, [this] {
    return platform::claim_single_instance(settings_, "--open-window=settings",
                                           [](std::string) { return platform::LaunchAnswer::taken; });
  });
  const bool ended = launch.wait_for(30s) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the launch was still waiting after 30 s";
  if (!ended) stopped.close_listener();
  const auto later = launch.get();
  if (!ended) return;
  ASSERT_FALSE(later);
  EXPECT_TRUE(later.error().starts_with(platform::instance_busy_text)) << later.error();
}

// A launch that stopped waiting while the instance was busy with the one
// before it has told its user that Velutrin did not take it: once the
// instance comes to it, it is not carried out behind their back. (A window
// message cannot tell that its sender stopped waiting, so this is the
// socket's alone.)
TEST_F(SingleInstance, ALaunchThatStoppedWaitingIsNotCarriedOutLater) {
  std::mutex busy;
  std::condition_variable changed;
  bool holding_first = false;
  bool second_ended = false;
  auto first = platform::claim_single_instance(settings_, "", [&](std::string message) {
    if (message.starts_with("first")) {
      std::unique_lock lock(busy);
      holding_first = true;
      changed.notify_all();
      changed.wait(lock, [&] { return second_ended; });
    }
    inbox_.put(std::move(message));
    return platform::LaunchAnswer::taken;
  });
  ASSERT_TRUE(first && first->guard);
  auto first_launch = std::async(std::launch::async, [this] {
    return platform::claim_single_instance(settings_, "first", [](std::string) { return platform::LaunchAnswer::taken; });
  });
  {
    std::unique_lock lock(busy);
    changed.wait(lock, [&] { return holding_first; });
  }
  // The instance is busy with the first launch; the second waits its bound.
  auto impatient = settings_;
  impatient.patience = 1s;
  const auto second = platform::claim_single_instance(impatient, "second", [](std::string) {
    return platform::LaunchAnswer::taken;
  });
  EXPECT_FALSE(second) << "the second launch was taken while the instance was busy";
  {
    const std::lock_guard lock(busy);
    second_ended = true;
  }
  changed.notify_all();
  const auto taken_first = first_launch.get();
  ASSERT_TRUE(taken_first) << taken_first.error();
  EXPECT_TRUE(taken_first->forwarded);
  const auto third = platform::claim_single_instance(settings_, "third", [](std::string) {
    return platform::LaunchAnswer::taken;
  });
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(third->forwarded);
  EXPECT_EQ(inbox_.wait_for(2), (std::vector<std::string>{"first", "third"}));
}

// An instance that takes the message only after the launch stopped waiting
// for its answer: the launch gave up (and says so), and it does not send the
// message again, which would have it carried out twice.
TEST_F(SingleInstance, AnAnswerAfterTheLaunchGaveUpIsNotTakenTwice) {
  StoppedInstance late(settings_.folder);
  std::atomic<bool> launch_ended{false};
  std::atomic<int> messages{0};
  std::thread instance([&] {
    // The first launch is served only once it gave up on the answer.
    const int first = ::accept4(late.listener(), nullptr, nullptr, SOCK_CLOEXEC);
    if (first < 0) return;
    std::array<char, 256> bytes{};
    (void)::recv(first, bytes.data(), bytes.size(), 0);
    ++messages;
    pollfd hung_up{first, POLLRDHUP, 0};
    (void)::poll(&hung_up, 1, 30000);
    (void)::send(first, "k", 1, MSG_NOSIGNAL);
    ::close(first);
    // From now on it answers at once: a launch that tries again is taken.
    while (!launch_ended.load()) {
      pollfd waiting{late.listener(), POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int again = ::accept4(late.listener(), nullptr, nullptr, SOCK_CLOEXEC);
      if (again < 0) continue;
      (void)::recv(again, bytes.data(), bytes.size(), 0);
      ++messages;
      (void)::send(again, "k", 1, MSG_NOSIGNAL);
      ::close(again);
    }
  });
  const auto later = platform::claim_single_instance(settings_, "--open-window=settings",
                                                     [](std::string) { return platform::LaunchAnswer::taken; });
  launch_ended = true;
  late.close_listener();
  instance.join();
  EXPECT_EQ(messages.load(), 1) << "the instance was handed the launch " << messages.load() << " times";
  ASSERT_FALSE(later) << "the launch ended as if taken";
  EXPECT_TRUE(later.error().starts_with(platform::instance_busy_text)) << later.error();
}

}  // namespace
}  // namespace velutrin::single_instance_tests
