// What the hook benchmarks type into: a simulated desktop on virtual time
// with one window open and the autoswitch engine on the built-in word lists,
// plus the machine's own clock, sleeper and threads for the workers the hooks
// hand shortcuts to, so that a worker's wake-up costs what the system charges
// for it, as in the program. A benchmark's fixture derives from it and builds
// its hook on these parts.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/builtin_word_lists.h"
#include "autoswitch/dictionaries.h"
#include "input/key_injector.h"
#include "platform/sim/sim_desktop.h"
#include "platform/threads.h"

namespace velutrin::keyboard_hook {

struct HookBenchDesktop {
  HookBenchDesktop() { desktop.open_window(); }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  input::KeyInjector injector{desktop, desktop, time, time};
  autoswitch::InjectorModifierRelease modifiers{injector};
  autoswitch::Dictionaries dictionaries{autoswitch::builtin_word_lists(), {}};
  autoswitch::SilentEngineLog log;
  autoswitch::AutoswitchEngine engine{
      autoswitch::EnginePorts{desktop.ports(), time, time, time, dictionaries, modifiers, log, {}, {}}};
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
};

// The hooks' callbacks on their own thread, timed from the inside: what the
// session waits for on each event. Only the mouse callbacks of
// `timed_message` and the keyboard callbacks of a key-down of `timed_key` are
// timed.
class TimedHooks final : public platform::LowLevelHooks {
 public:
  TimedHooks(platform::LowLevelHooks& inner, std::uint64_t timed_message, platform::VirtualKey timed_key = 0)
      : inner_(inner), timed_message_(timed_message), timed_key_(timed_key) {}
  std::expected<platform::HookHandle, platform::OsError> install_keyboard_hook(platform::KeyboardHookProc proc) override {
    return inner_.install_keyboard_hook([this, proc = std::move(proc)](int code, std::uint64_t message,
                                                                       const platform::KeyboardHookEvent* event) {
      // Alt held turns a key-down into a system key-down: both count.
      const bool key_down = message == platform::wm::keydown || message == platform::wm::syskeydown;
      return timed(key_down && event != nullptr && event->vk_code == timed_key_, [&] { return proc(code, message, event); });
    });
  }
  std::expected<platform::HookHandle, platform::OsError> install_mouse_hook(platform::MouseHookProc proc) override {
    return inner_.install_mouse_hook([this, proc = std::move(proc)](int code, std::uint64_t message,
                                                                     const platform::MouseHookEvent* event) {
      return timed(message == timed_message_, [&] { return proc(code, message, event); });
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
  [[nodiscard]] std::uint64_t calls() const { return calls_.load(); }
  [[nodiscard]] std::int64_t last_press_ns() const { return last_press_ns_.load(); }

 private:
  template <typename Callback>
  std::int64_t timed(bool timed_event, Callback&& callback) {
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t result = callback();
    const auto took = std::chrono::steady_clock::now() - start;
    if (timed_event) last_press_ns_.store(std::chrono::nanoseconds(took).count());
    calls_.fetch_add(1);
    return result;
  }

  platform::LowLevelHooks& inner_;
  const std::uint64_t timed_message_;
  const platform::VirtualKey timed_key_;
  std::atomic<std::uint64_t> calls_{0};
  std::atomic<std::int64_t> last_press_ns_{0};
};

}  // namespace velutrin::keyboard_hook
