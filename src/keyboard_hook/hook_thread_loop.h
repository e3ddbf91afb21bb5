// The life of a low-level hook thread, the same for the keyboard and the
// mouse hook: install (retrying every 5 s until it works or the thread is
// asked to end), run the message loop in which the system calls the hook,
// and on a reinstall request take the hook off and put it back. The thread id
// is published while the loop runs, so the watchdog and the page commands can
// post to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "common/clock.h"
#include "common/sleeper.h"
#include "platform/thread_messages.h"

namespace velutrin::keyboard_hook {

inline constexpr std::uint32_t kReinstallHookMessage = 0x501;
inline constexpr std::uint32_t kEndHookThreadMessage = 0x502;
// Posted by a callback to its own thread: work it left for after it returned.
inline constexpr std::uint32_t kAfterCallbackMessage = 0x503;
inline constexpr Millis kInstallRetryInterval{5000};
inline constexpr Millis kSlowCallback{200};

struct HookThreadSteps {
  std::string_view kind;  // "keyboard" or "mouse", for the log
  // Gives the thread its message queue before it reports the hook installed.
  std::function<bool()> install;
  std::function<void()> unhook;
  // Runs on kAfterCallbackMessage, outside any callback.
  std::function<void()> after_callback{};
};

// The request that a hook thread end. The thread reads it in its message
// loop as a posted message, but between failed installs no loop runs and
// nothing would read that message: the flag and the wake-up reach the thread
// there, so a quit never waits on a hook that cannot be installed.
class HookThreadEnd {
 public:
  explicit HookThreadEnd(Sleeper& sleeper) : wake_(sleeper.make_wake_signal()) {}
  // Before a thread starts: a request meant for an earlier thread is gone,
  // its wake-up with it.
  void clear() {
    requested_.store(false);
    (void)wake_->wait_for(Millis(0));
  }
  void request() {
    requested_.store(true);
    wake_->notify();
  }
  [[nodiscard]] bool requested() const { return requested_.load(); }
  // Waits out one retry interval; true when the end was asked for.
  bool wait_for(Millis interval) {
    if (!requested()) (void)wake_->wait_for(interval);
    return requested();
  }

 private:
  std::atomic<bool> requested_{false};
  std::unique_ptr<WakeSignal> wake_;
};

// Returns when the thread is asked to end or its message loop fails.
void run_hook_thread(platform::ThreadMessages& messages, HookThreadEnd& end,
                     std::atomic<platform::ThreadId>& thread_id, const HookThreadSteps& steps);

}  // namespace velutrin::keyboard_hook
