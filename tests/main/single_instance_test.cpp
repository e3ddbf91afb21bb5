// One instance per session: the first claim listens, a later claim hands its
// message over and learns to end, over the system's own means (a socket on
// Linux, window messages on Windows); the stand-ins for an instance that
// stopped answering are in the platform folders.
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
#include "single_instance_fixture.h"

namespace velutrin::single_instance_tests {
namespace {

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
}  // namespace velutrin::single_instance_tests
