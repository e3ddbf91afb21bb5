// The simulated session's hooks with their callbacks timed from the inside,
// on the thread that runs them: what the session waits for on each event, as
// the system would. Only the mouse callbacks of `mouse_message` and the
// keyboard key-downs of `key` (every keyboard callback when `key` is 0) are
// timed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>

#include "platform/input_types.h"
#include "platform/low_level_hooks.h"

namespace velutrin::hook_timing {

struct TimedEvents {
  std::uint64_t mouse_message{0};
  platform::VirtualKey key{0};
};

class TimedHooks final : public platform::LowLevelHooks {
 public:
  TimedHooks(platform::LowLevelHooks& inner, TimedEvents timed) : inner_(inner), timed_(timed) {}

  std::expected<platform::HookHandle, platform::OsError> install_keyboard_hook(platform::KeyboardHookProc proc) override {
    return inner_.install_keyboard_hook([this, proc = std::move(proc)](int code, std::uint64_t message,
                                                                       const platform::KeyboardHookEvent* event) {
      // Alt held turns a key-down into a system key-down: both count.
      const bool key_down = message == platform::wm::keydown || message == platform::wm::syskeydown;
      const bool timed = timed_.key == 0 || (key_down && event != nullptr && event->vk_code == timed_.key);
      return run(timed, [&] { return proc(code, message, event); });
    });
  }
  std::expected<platform::HookHandle, platform::OsError> install_mouse_hook(platform::MouseHookProc proc) override {
    return inner_.install_mouse_hook([this, proc = std::move(proc)](int code, std::uint64_t message,
                                                                     const platform::MouseHookEvent* event) {
      return run(message == timed_.mouse_message, [&] { return proc(code, message, event); });
    });
  }
  bool unhook(platform::HookHandle hook) override { return inner_.unhook(hook); }
  std::int64_t call_next_keyboard_hook(platform::HookHandle hook, int code, std::uint64_t message,
                                       const platform::KeyboardHookEvent* event) override {
    return inner_.call_next_keyboard_hook(hook, code, message, event);
  }
  std::int64_t call_next_mouse_hook(platform::HookHandle hook, int code, std::uint64_t message,
                                    const platform::MouseHookEvent* event) override {
    return inner_.call_next_mouse_hook(hook, code, message, event);
  }

  // Callbacks run so far, timed or not.
  [[nodiscard]] std::uint64_t calls() const { return calls_.load(); }
  // How long the last timed callback took.
  [[nodiscard]] std::int64_t last_timed_ns() const { return last_timed_ns_.load(); }

 private:
  template <typename Callback>
  std::int64_t run(bool timed, Callback&& callback) {
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t result = callback();
    const auto took = std::chrono::steady_clock::now() - start;
    if (timed) last_timed_ns_.store(std::chrono::nanoseconds(took).count());
    calls_.fetch_add(1);
    return result;
  }

  platform::LowLevelHooks& inner_;
  const TimedEvents timed_;
  std::atomic<std::uint64_t> calls_{0};
  std::atomic<std::int64_t> last_timed_ns_{0};
};

}  // namespace velutrin::hook_timing
