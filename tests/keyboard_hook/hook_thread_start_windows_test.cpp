// A quit that lands while a hook thread starts, on the real Windows session
// (run under Wine): whatever step of the start it meets, the thread ends and
// takes its hook with it. A request that came before the thread had its
// message queue has no message to wake the loop with; only the end flag
// reaches it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "keyboard_hook/hook_thread_loop.h"
#include "platform/windows/input_session.h"

namespace velutrin::keyboard_hook {
namespace {

// Where in the start the quit lands.
enum class QuitAt : std::uint8_t {
  before_the_thread_runs,
  before_the_hook_is_installed,  // the thread has no message queue yet
  after_the_hook_is_installed,
  between_failed_installs,
};

// Windows refuses a message to a thread that has no message queue yet; Wine
// makes the queue on demand and takes the message. The run is held to
// Windows: a message to the hook thread is refused until the thread's first
// install has made its queue.
class WindowsQueueRule final : public platform::ThreadMessages {
 public:
  explicit WindowsQueueRule(platform::ThreadMessages& system) : system_(system) {}
  void queue_made() { queue_made_.store(true); }

  platform::ThreadId current_thread_id() override { return system_.current_thread_id(); }
  // Left to the install: the loop itself must not depend on a queue made
  // before the id is published.
  void make_message_queue() override {}
  int get_message(platform::ThreadMessage& message) override { return system_.get_message(message); }
  void dispatch_message(const platform::ThreadMessage& message) override { system_.dispatch_message(message); }
  bool post_thread_message(platform::ThreadId thread, std::uint32_t message, std::uint64_t wparam,
                           std::int64_t lparam) override {
    if (!queue_made_.load()) return false;
    return system_.post_thread_message(thread, message, wparam, lparam);
  }
  bool post_message(platform::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                    std::int64_t lparam) override {
    return system_.post_message(window, message, wparam, lparam);
  }
  void post_quit_message(int exit_code) override { system_.post_quit_message(exit_code); }

 private:
  platform::ThreadMessages& system_;
  std::atomic<bool> queue_made_{false};
};

struct StartRun {
  platform::windows::WindowsInputSession session;
  WindowsQueueRule messages{session};
  SystemSleeper sleeper;
  HookThreadEnd end{sleeper};
  std::atomic<platform::ThreadId> thread_id{0};
  std::atomic<platform::HookHandle> hook{0};
  std::atomic<int> installs{0};
  std::atomic<bool> unhooked{false};
  std::atomic<bool> finished{false};

  // What KeyboardHook::request_end does: the flag, then the message.
  void request_end() {
    end.request();
    (void)messages.post_thread_message(thread_id.load(), kEndHookThreadMessage, 0, 0);
  }
};

void run_start(const std::shared_ptr<StartRun>& run, QuitAt at) {
  HookThreadSteps steps{
      "keyboard",
      [run, at] {
        const int attempt = run->installs.fetch_add(1);
        if (at == QuitAt::between_failed_installs && attempt == 0) {
          // The retry wait begins now; the quit lands inside it.
          std::thread([run] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            run->request_end();
          }).detach();
          return false;
        }
        if (at == QuitAt::before_the_hook_is_installed) run->request_end();
        // The install makes the thread's queue before anything else.
        run->messages.queue_made();
        auto hook = run->session.install_keyboard_hook(
            [run](int code, std::uint64_t message, const platform::KeyboardHookEvent* event) {
              return run->session.call_next_keyboard_hook(run->hook.load(), code, message, event);
            });
        if (!hook) return false;
        run->hook.store(*hook);
        if (at == QuitAt::after_the_hook_is_installed) run->request_end();
        return true;
      },
      [run] {
        if (const auto hook = run->hook.exchange(0); hook != 0) (void)run->session.unhook(hook);
        run->unhooked.store(true);
      }};
  run_hook_thread(run->messages, run->end, run->thread_id, steps);
  run->finished.store(true);
}

class HookThreadStart : public ::testing::TestWithParam<QuitAt> {};

TEST_P(HookThreadStart, AQuitAtAnyStepEndsTheThreadAndRemovesTheHook) {
  const auto run = std::make_shared<StartRun>();
  if (GetParam() == QuitAt::before_the_thread_runs) run->request_end();
  // Under Wine a thread that owned a low-level hook does not finish exiting:
  // the test waits for the loop to return, not for the thread.
  std::thread([run, at = GetParam()] { run_start(run, at); }).detach();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!run->finished.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool ended = run->finished.load();
  if (!ended) {
    // Free the thread stuck in its message loop, so the run ends anyway.
    (void)run->session.post_thread_message(run->thread_id.load(), kEndHookThreadMessage, 0, 0);
  }
  ASSERT_TRUE(ended) << "the hook thread waited in its message loop for a quit that had already come";
  EXPECT_EQ(run->hook.load(), 0U) << "the hook stayed installed";
  EXPECT_EQ(run->thread_id.load(), 0U);
  if (GetParam() != QuitAt::before_the_thread_runs) {
    EXPECT_GE(run->installs.load(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, HookThreadStart,
                         ::testing::Values(QuitAt::before_the_thread_runs, QuitAt::before_the_hook_is_installed,
                                           QuitAt::after_the_hook_is_installed, QuitAt::between_failed_installs),
                         [](const ::testing::TestParamInfo<QuitAt>& step) {
                           switch (step.param) {
                             case QuitAt::before_the_thread_runs: return "BeforeTheThreadRuns";
                             case QuitAt::before_the_hook_is_installed: return "BeforeTheHookIsInstalled";
                             case QuitAt::after_the_hook_is_installed: return "AfterTheHookIsInstalled";
                             case QuitAt::between_failed_installs: return "BetweenFailedInstalls";
                           }
                           return "Unknown";
                         });

}  // namespace
}  // namespace velutrin::keyboard_hook
