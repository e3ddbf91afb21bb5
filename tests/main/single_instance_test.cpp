// One instance per session: the first claim listens, a later claim hands its
// message over and learns to end. Linux builds run it over the real socket.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "platform/threads.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#endif

namespace velutrin {
namespace {

using namespace std::chrono_literals;

class Inbox {
 public:
  void put(std::string message) {
    {
      const std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
    }
    changed_.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

platform::SingleInstanceOptions options(Spawner& spawner, Sleeper& sleeper) {
  platform::SingleInstanceOptions result;
  result.app_id = "com.velutrin.test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
#ifndef _WIN32
  result.folder = (std::filesystem::temp_directory_path() / result.app_id).string();
#endif
  result.spawner = &spawner;
  result.sleeper = &sleeper;
  return result;
}

// A session's first launch: the instance claimed with the options of one
// test, and the messages handed to it.
class SingleInstance : public ::testing::Test {
 protected:
  Result<platform::InstanceClaim> claim_first() {
    return platform::claim_single_instance(settings_, "", [this](std::string m) {
      inbox_.put(std::move(m));
      return platform::LaunchAnswer::taken;
    });
  }

  const std::unique_ptr<Spawner> spawner_ = platform::make_system_spawner();
  SystemSleeper sleeper_;
  const platform::SingleInstanceOptions settings_ = options(*spawner_, sleeper_);
  Inbox inbox_;
};

TEST_F(SingleInstance, ALaterClaimHandsItsMessageToTheFirst) {
  auto first = claim_first();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->guard);
  EXPECT_FALSE(first->forwarded);

  for (const std::string& message : std::vector<std::string>{"one", std::string("two\0with nul", 12), std::string(60000, 'x')}) {
    auto later = platform::claim_single_instance(settings_, message, [](std::string) {
      ADD_FAILURE();
      return platform::LaunchAnswer::taken;
    });
    ASSERT_TRUE(later) << later.error();
    EXPECT_TRUE(later->forwarded);
    EXPECT_FALSE(later->guard);
  }
  const auto got = inbox_.wait_for(3);
  ASSERT_EQ(got.size(), 3U);
  EXPECT_EQ(got[0], "one");
  EXPECT_EQ(got[1], std::string("two\0with nul", 12));
  EXPECT_EQ(got[2].size(), 60000U);

  EXPECT_FALSE(platform::claim_single_instance(settings_, std::string(70000, 'x'), [](std::string) { return platform::LaunchAnswer::taken; }));

  // Once the first instance ends, the next claim becomes the instance.
  first->guard.reset();
  auto next = platform::claim_single_instance(settings_, "", [](std::string) { return platform::LaunchAnswer::taken; });
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next->guard);
}

// A quitting instance stops taking launches first and keeps its claim until
// its hooks and hotkeys are gone: a launch in between is neither handed to
// it nor made the instance; it waits, and becomes the instance once the
// claim is let go.
TEST_F(SingleInstance, ALaunchDuringTheQuitWaitsForTheClaim) {
  auto first = claim_first();
  ASSERT_TRUE(first && first->guard);
  first->guard->stop_taking_launches();

  std::atomic<bool> let_go{false};
  std::thread quitting([&first, &let_go] {
    std::this_thread::sleep_for(500ms);  // the hooks and hotkeys going
    let_go = true;
    first->guard.reset();
  });
  auto later = platform::claim_single_instance(settings_, "later", [](std::string) { return platform::LaunchAnswer::taken; });
  const bool claim_was_free = let_go.load();
  quitting.join();
  ASSERT_TRUE(later) << later.error();
  EXPECT_TRUE(later->guard) << "the later launch did not become the instance";
  EXPECT_FALSE(later->forwarded);
  EXPECT_TRUE(claim_was_free) << "the later launch became the instance while the first still held the claim";
  EXPECT_TRUE(inbox_.wait_for(0).empty()) << "the later launch was handed to the quitting instance";

  // The new instance takes the launches after it.
  Inbox next_inbox;
  later->guard.reset();
  auto next = platform::claim_single_instance(settings_, "", [&next_inbox](std::string m) {
    next_inbox.put(std::move(m));
    return platform::LaunchAnswer::taken;
  });
  ASSERT_TRUE(next && next->guard);
  auto after = platform::claim_single_instance(settings_, "after", [](std::string) {
      ADD_FAILURE();
      return platform::LaunchAnswer::taken;
    });
  ASSERT_TRUE(after) << after.error();
  EXPECT_TRUE(after->forwarded);
  EXPECT_EQ(next_inbox.wait_for(1), std::vector<std::string>{"after"});
}

// An instance that has decided to quit answers a launch that it quits
// rather than take it: the launch does not end (it would be lost with the
// quitting program) but waits, and becomes the next instance once the claim
// is let go.
TEST_F(SingleInstance, ALaunchTheInstanceRefusesAsItQuitsBecomesTheNextInstance) {
  std::atomic<int> refused{0};
  auto first = platform::claim_single_instance(settings_, "", [&refused](std::string) {
    ++refused;
    return platform::LaunchAnswer::quitting;
  });
  ASSERT_TRUE(first && first->guard);
  std::atomic<bool> let_go{false};
  std::thread quitting([&first, &let_go, &refused] {
    while (refused.load() == 0) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(300ms);  // the rest of the quit
    let_go = true;
    first->guard.reset();
  });
  auto later = platform::claim_single_instance(settings_, "--open-window=settings", [](std::string) {
    return platform::LaunchAnswer::taken;
  });
  const bool claim_was_free = let_go.load();
  quitting.join();
  ASSERT_TRUE(later) << later.error();
  EXPECT_FALSE(later->forwarded) << "the launch ended as if the quitting instance had taken it";
  EXPECT_TRUE(later->guard) << "the launch did not become the next instance";
  EXPECT_TRUE(claim_was_free);
  EXPECT_GE(refused.load(), 1);
}

// An instance that cannot take the launch this moment has done nothing with
// it: the launch tries again and is taken then, once.
TEST_F(SingleInstance, ALaunchTheInstanceCannotTakeNowTriesAgain) {
  std::atomic<int> offered{0};
  auto first = platform::claim_single_instance(settings_, "", [&](std::string message) {
    if (++offered == 1) return platform::LaunchAnswer::not_now;
    inbox_.put(std::move(message));
    return platform::LaunchAnswer::taken;
  });
  ASSERT_TRUE(first && first->guard);
  const auto later = platform::claim_single_instance(settings_, "later", [](std::string) {
    return platform::LaunchAnswer::taken;
  });
  ASSERT_TRUE(later) << later.error();
  EXPECT_TRUE(later->forwarded);
  EXPECT_EQ(offered.load(), 2);
  EXPECT_EQ(inbox_.wait_for(1), std::vector<std::string>{"later"});
}

// A quit request that hears the instance quits has what it asked for: it
// ends at once, rather than wait and hand its quit to the instance after.
TEST_F(SingleInstance, AQuitRequestThatHearsTheInstanceQuittingEndsAtOnce) {
  auto first = claim_first();
  ASSERT_TRUE(first && first->guard);
  first->guard->stop_taking_launches();
  auto quit = settings_;
  quit.asks_to_quit = true;
  const auto later = platform::claim_single_instance(quit, "--quit-app", [](std::string) {
    ADD_FAILURE();
    return platform::LaunchAnswer::taken;
  });
  ASSERT_TRUE(later) << later.error();
  EXPECT_TRUE(later->instance_quitting);
  EXPECT_FALSE(later->forwarded);
  EXPECT_FALSE(later->guard) << "the quit request became the instance";
  EXPECT_TRUE(inbox_.wait_for(0).empty());
}

// A launch that waits its few seconds and gives up says why: the instance
// said it was quitting (then, for a quit, nothing is wrong), or it never
// answered (stuck), which the program tells the user in so many words.
TEST_F(SingleInstance, ALaunchThatGivesUpSaysWhetherTheInstanceWasQuitting) {
  class NoPause final : public Sleeper {
   public:
    void sleep_for(Millis) override {}
    std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
  } no_pause;
  auto quick = settings_;
  quick.sleeper = &no_pause;
  quick.patience = 1s;
  {
    auto first = claim_first();
    ASSERT_TRUE(first && first->guard);
    first->guard->stop_taking_launches();
    const auto later = platform::claim_single_instance(quick, "later", [](std::string) {
      ADD_FAILURE();
      return platform::LaunchAnswer::taken;
    });
    ASSERT_FALSE(later);
    EXPECT_TRUE(later.error().starts_with(platform::instance_quitting_text)) << later.error();
    EXPECT_TRUE(inbox_.wait_for(0).empty());
  }
#ifndef _WIN32
  // The claim held by a process that never listens: no answer at all.
  std::filesystem::create_directories(settings_.folder);
  std::filesystem::permissions(settings_.folder, std::filesystem::perms::owner_all);
  const std::string hold = "exec 9>>'" + settings_.folder + "/instance.lock'; flock 9; sleep 30 & echo $! > '" +
                           settings_.folder + "/holder'";
  ASSERT_EQ(std::system(hold.c_str()), 0);
  const auto later = platform::claim_single_instance(quick, "later", [](std::string) {
    return platform::LaunchAnswer::taken;
  });
  (void)std::system(("kill $(cat '" + settings_.folder + "/holder')").c_str());
  ASSERT_FALSE(later);
  EXPECT_TRUE(later.error().starts_with(platform::instance_busy_text)) << later.error();
#endif
}

#ifndef _WIN32
// A client that connects and trickles its message a byte at a time (never
// silent for long) must not hold the listener: each client has a short time
// for its whole message, and a later launch still gets through promptly.
TEST_F(SingleInstance, ATricklingClientDoesNotBlockALaterLaunch) {
  auto first = claim_first();
  ASSERT_TRUE(first && first->guard);
  // Announces 16 bytes and sends one every 0.6 s: about 12 s in all.
  const std::string trickle =
      "python3 -c \"import socket,time\ns=socket.socket(socket.AF_UNIX)\ns.connect('" + settings_.folder +
      "/instance.sock')\nfor b in b'\\x10\\0\\0\\0'+b'x'*16:\n  s.send(bytes([b]))\n  time.sleep(0.6)\n\" "
      ">/dev/null 2>&1 &";
  ASSERT_EQ(std::system(trickle.c_str()), 0);
  std::this_thread::sleep_for(300ms);
  const auto started = std::chrono::steady_clock::now();
  auto later = platform::claim_single_instance(settings_, "later", [](std::string) {
      ADD_FAILURE();
      return platform::LaunchAnswer::taken;
    });
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(later) << later.error();
  EXPECT_TRUE(later->forwarded);
  EXPECT_LT(took, 3s);
  EXPECT_EQ(inbox_.wait_for(1), std::vector<std::string>{"later"});
}
#endif

#ifndef _WIN32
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

#ifndef _WIN32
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
#endif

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
#endif

#ifdef _WIN32
// The claim of an instance whose listening thread stalls (a debugger, a
// thrashing machine): its mutex and window are there, but the thread takes
// no message for `stall_ms` (or until it is let go), then runs as usual.
class StalledInstance {
 public:
  StalledInstance(const std::string& app_id, DWORD stall_ms)
      : mutex_(CreateMutexW(nullptr, FALSE, to_wide("Local\\" + app_id + ".instance").c_str())),
        class_name_(to_wide(app_id + ".instance")),
        let_go_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    std::promise<void> created;
    thread_ = std::thread([this, stall_ms, &created] {
      WNDCLASSEXW klass{};
      klass.cbSize = sizeof(klass);
      klass.lpfnWndProc = &StalledInstance::procedure;
      klass.hInstance = GetModuleHandleW(nullptr);
      klass.lpszClassName = class_name_.c_str();
      RegisterClassExW(&klass);
      HWND window = CreateWindowExW(0, class_name_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    klass.hInstance, nullptr);
      created.set_value();
      WaitForSingleObject(let_go_, stall_ms);
      // Running again: whatever was sent meanwhile is taken now, and what
      // comes later at once.
      while (true) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (MsgWaitForMultipleObjects(1, &stop_, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
      }
      while (true) {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) break;
        DispatchMessageW(&message);
      }
      DestroyWindow(window);
    });
    created.get_future().wait();
  }
  StalledInstance(const StalledInstance&) = delete;
  StalledInstance& operator=(const StalledInstance&) = delete;
  ~StalledInstance() {
    stop();
    CloseHandle(stop_);
    CloseHandle(let_go_);
    CloseHandle(mutex_);
  }
  // Lets the thread run, takes what was sent to it and ends it.
  void stop() {
    SetEvent(let_go_);
    SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] static int messages() { return messages_.load(); }

 private:
  static std::wstring to_wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
      ++messages_;
      return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HANDLE mutex_;
  std::wstring class_name_;
  HANDLE let_go_;
  HANDLE stop_;
  std::thread thread_;
  static inline std::atomic<int> messages_{0};
};

// A launch against an instance that stalls waits a few seconds in all and
// gives up saying it was not answered (the program tells the user in a
// box), rather than trying again for minutes; whenever the instance runs
// again, it is handed the launch once at most.
TEST_F(SingleInstance, ALaunchAgainstAStoppedInstanceGivesUpWithinItsBound) {
  struct Case {
    const char* instance;
    DWORD stall_ms;
  };
  for (const Case& stalled_case : {Case{"stopped until the launch ended", INFINITE},
                                   Case{"running again a moment after the launch's wait", 6000}}) {
    SCOPED_TRACE(stalled_case.instance);
    const int before = StalledInstance::messages();
    auto settings = settings_;
    settings.app_id += std::to_string(stalled_case.stall_ms);
    StalledInstance stalled(settings.app_id, stalled_case.stall_ms);
    auto launch = std::async(std::launch::async, [&settings] {
      return platform::claim_single_instance(settings, "--open-window=settings",
                                             [](std::string) { return platform::LaunchAnswer::taken; });
    });
    const bool ended = launch.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the launch was still waiting after 30 s";
    stalled.stop();
    const auto later = launch.get();
    const int taken = StalledInstance::messages() - before;
    EXPECT_LE(taken, 1) << "the instance was handed the launch " << taken << " times";
    ASSERT_FALSE(later) << "the launch ended as if taken";
    EXPECT_TRUE(later.error().starts_with(platform::instance_busy_text)) << later.error();
  }
}
#endif

constexpr std::string_view instance_option = "--instance=";

// The child side of the two-process test: claims the instance the parent
// holds and so hands its message over.
TEST(SingleInstanceChild, HandsItsMessageToTheRunningInstance) {
  std::string app_id;
  for (const auto& argument : ::testing::internal::GetArgvs()) {
    if (argument.starts_with(instance_option)) app_id = argument.substr(instance_option.size());
  }
  if (app_id.empty()) GTEST_SKIP() << "started by a test only";
  const auto spawner = platform::make_system_spawner();
  SystemSleeper sleeper;
  auto settings = options(*spawner, sleeper);
  settings.app_id = app_id;
#ifndef _WIN32
  settings.folder = (std::filesystem::temp_directory_path() / app_id).string();
#endif
  const auto claim = platform::claim_single_instance(settings, "from the second process", [](std::string) { return platform::LaunchAnswer::taken; });
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_TRUE(claim->forwarded);
}

TEST_F(SingleInstance, ASecondProcessHandsItsMessageToTheFirst) {
  auto first = claim_first();
  ASSERT_TRUE(first) << first.error();
  const auto self = platform::current_executable_path();
  ASSERT_TRUE(self);
  const auto folder = platform::current_working_folder();
  ASSERT_TRUE(folder);
  ASSERT_TRUE(platform::start_process(
      *self, {"--gtest_filter=SingleInstanceChild.*", std::string(instance_option) + settings_.app_id}, *folder));
  const auto got = inbox_.wait_for(1);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0], "from the second process");
}

#ifndef _WIN32
TEST_F(SingleInstance, RefusesAFolderOthersCanEnter) {
  std::filesystem::create_directories(settings_.folder);
  std::filesystem::permissions(settings_.folder, std::filesystem::perms::all);
  const auto claim = platform::claim_single_instance(settings_, "", [](std::string) { return platform::LaunchAnswer::taken; });
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().find("not private"), std::string::npos);
  std::filesystem::remove_all(settings_.folder);
}
#endif

}  // namespace
}  // namespace velutrin
