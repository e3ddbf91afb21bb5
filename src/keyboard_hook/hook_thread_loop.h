// The life of a low-level hook thread, the same for the keyboard and the
// mouse hook: install (retrying every 5 s, for ever), run the message loop in
// which the system calls the hook, and on a reinstall request take the hook
// off and put it back. The thread id is published while the loop runs, so
// the watchdog and the page commands can post to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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
  std::function<bool()> install;
  std::function<void()> unhook;
  // Runs on kAfterCallbackMessage, outside any callback.
  std::function<void()> after_callback{};
};

// Returns when the thread is asked to end or its message loop fails.
void run_hook_thread(platform::ThreadMessages& messages, Sleeper& sleeper, std::atomic<platform::ThreadId>& thread_id,
                     const HookThreadSteps& steps);

}  // namespace velutrin::keyboard_hook
